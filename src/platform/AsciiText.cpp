/*
 * Changes and compares text byte by byte through two small character helpers, independent of the
 * locale.
 */
#include "platform/AsciiText.h"

#include <algorithm>

namespace korvel {

namespace {

// Explicit ranges instead of tolower: bytes of a UTF-8 sequence lie outside A to Z and come back
// unchanged.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), LowerChar);
  return result;
}

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), UpperChar);
  return result;
}

bool SameTextAscii(std::string_view left, std::string_view right) {
  // The size test comes first because std::equal takes its length from left and would read past
  // the end of a shorter right.
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](char a, char b) { return LowerChar(a) == LowerChar(b); });
}

}  // namespace korvel
