// Reads a catalogue's Expires text back, independently of the tool's own formatting.
#pragma once

#include <ctime>
#include <string>

namespace korvel::test {

// Seconds since the epoch for "2027-01-13T12:00:00Z"; -1 for any other form.
inline std::time_t ParseCatalogueTime(const std::string& text) {
  std::tm parts{};
  const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (end == nullptr || *end != '\0' || text.size() != 20) return -1;
  return ::timegm(&parts);
}

}  // namespace korvel::test
