// The small file a repository's online timestamp key signs every few hours: it names the
// catalogue now current (its SHA-256, size and serial) and expires soon, so that nobody can keep
// serving an old catalogue, however validly signed and far from its own expiry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace korvel {

// The timestamp file beside the catalogue, and the most bytes it may have.
inline constexpr const char* kTimestampFileName = "KorvelTimestamp.xml";
inline constexpr std::size_t kTimestampFileCap = 4096;

class TTimestamp {
 public:
  std::uint64_t Serial = 0;  // grows with every timestamp
  std::time_t Expires = 0;
  std::string CatalogueSHA256;  // 64 hexadecimal digits
  std::uint64_t CatalogueSize = 0;
  std::uint64_t CatalogueSerial = 0;

  // Reads the root element's attributes Serial, Expires (2027-01-13T12:00:00Z), CatalogueSHA256,
  // CatalogueSize and CatalogueSerial. False when the text does not parse or one is missing or
  // malformed.
  bool ReadFrom(const std::string& text);
};

}  // namespace korvel
