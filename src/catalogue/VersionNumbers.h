// Version values and how two version texts compare.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// A parsed four-part version.
class TVerVal {
 public:
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Release = 0;
  int32_t Build = 0;

  // Copies the four fields.
  void Assign(const TVerVal& source);
};

enum TVersionCompare { vcFirstIsNewer, vcEqual, vcSecondIsNewer };

// Fills target from a dotted text; parts that are missing or not a 32-bit integer leave their
// field as it was, and parts after the fourth are ignored.
void ParseVersion(const std::string& text, TVerVal& target);

// Field by field when both texts contain a "."; otherwise as text, ignoring case, in the
// user's locale collation.
TVersionCompare CompareVersions(const std::string& first, const std::string& second);

}  // namespace korvel
