// The serial number and expiry time a signed catalogue carries on its root element.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

class TCatalogueStamp {
 public:
  // "Serial": grows with every publication; 0 when the catalogue has none.
  std::uint64_t Serial = 0;
  // "Expires" as seconds since 1970 (UTC); nullopt when the catalogue has none.
  std::optional<std::time_t> Expires;
  // "Repository": the name the publisher gave the repository; "" when the catalogue has none.
  std::string Repository;

  // Reads the attributes from the catalogue's root element. False when the document does not
  // parse or an attribute is present but not an unsigned decimal number / a time of the form
  // 2027-01-13T12:00:00Z.
  bool ReadFrom(const std::string& catalogue);

  // The expiry time as a person reads it ("2027-01-13 12:00:00 UTC"); "" without one.
  std::string ExpiresText() const;
};

// Seconds since 1970 for a UTC time written 2027-01-13T12:00:00Z; nullopt for any other form or
// a date that does not exist.
std::optional<std::time_t> ParseUtcTime(std::string_view text);

}  // namespace korvel
