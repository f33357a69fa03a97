// The catalogue's serial number and expiry time: a signed catalogue that is older than one a
// client has seen, or kept past its time, is refused, so that nobody can serve an old or
// frozen catalogue with a signature that is still genuine.
#pragma once

#include <ctime>
#include <string>

#include <pugixml.hpp>

namespace korvel {

// Default of --expires-in, and the largest number of days accepted.
inline constexpr int kDefaultExpiresInDays = 30;
inline constexpr int kMaxExpiresInDays = 36500;
// Default of timestamp --expires-in (hours), used too when add or sign renew a timestamp, and
// the largest number of hours accepted.
inline constexpr int kDefaultTimestampHours = 24;
inline constexpr int kMaxTimestampHours = 24 * 366;

// Gives the catalogue's root element the serial after the one it has (1 when it has none) and
// the expiry now + expiresInDays. False with a message when the present serial is not a number
// that can grow, rather than starting again at 1, which clients would take for an old catalogue.
bool StampCatalogue(pugi::xml_node root, int expiresInDays, std::time_t now, std::string& error);

// A time as the catalogue writes it: "2027-01-13T12:00:00Z" (UTC).
std::string FormatCatalogueTime(std::time_t time);

}  // namespace korvel
