/*
 * Orders version texts. CompareVersions chooses between numeric and textual comparison; for the
 * numeric one ParseVersion cuts each text at its dots and TryParseInt32 converts the parts.
 */
#include "catalogue/VersionNumbers.h"

#include "config/TextCompare.h"

#include <charconv>
#include <system_error>

namespace korvel {

namespace {

bool TryParseInt32(const std::string& text, int32_t& value) {
  std::string digits = text;
  // std::from_chars accepts a minus but no plus, so one leading plus is dropped; "+-5" keeps its
  // plus and is refused.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.erase(0, 1);
  int32_t parsed = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, parsed, 10);
  // The whole part must be consumed: "12a" stops early and is refused, as is a number beyond 32
  // bits.
  if (digits.empty() || error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

int CompareFields(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

void TVerVal::Assign(const TVerVal& source) {
  Major = source.Major;
  Minor = source.Minor;
  Release = source.Release;
  Build = source.Build;
}

void ParseVersion(const std::string& text, TVerVal& target) {
  int32_t* fields[] = {&target.Major, &target.Minor, &target.Release, &target.Build};
  // The added dot ends the last part too, so find always succeeds: "1.2" becomes "1.2.", sets
  // Major and Minor, and the loop then stops at its end.
  const std::string remaining = text + ".";
  size_t start = 0;
  for (int32_t* field : fields) {
    if (start >= remaining.size()) break;
    const size_t dot = remaining.find('.', start);
    TryParseInt32(remaining.substr(start, dot - start), *field);
    start = dot + 1;
  }
}

TVersionCompare CompareVersions(const std::string& first, const std::string& second) {
  int order = 0;
  if (first.find('.') != std::string::npos && second.find('.') != std::string::npos) {
    // Both start at zero, so "1.2" equals "1.2.0", and "1.10" is newer than "1.9" because 10
    // exceeds 9.
    TVerVal a;
    TVerVal b;
    ParseVersion(first, a);
    ParseVersion(second, b);
    order = CompareFields(a.Major, b.Major);
    if (order == 0) order = CompareFields(a.Minor, b.Minor);
    if (order == 0) order = CompareFields(a.Release, b.Release);
    if (order == 0) order = CompareFields(a.Build, b.Build);
  } else {
    order = CompareTextLocale(first, second);
  }
  if (order > 0) return vcFirstIsNewer;
  if (order < 0) return vcSecondIsNewer;
  return vcEqual;
}

}  // namespace korvel
