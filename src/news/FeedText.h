// A feed file's bytes as UTF-8, whatever encoding the feed declares.
#pragma once

#include <cstddef>
#include <string>

namespace korvel {

// What could be decoded of a feed: UTF-8 text whose XML declaration (if any) says UTF-8, and
// whether that is the whole file. When it is not, the text stops before the first byte that is
// invalid in the declared encoding, and is empty for an encoding that cannot be converted.
struct TFeedText {
  std::string Utf8;
  bool Complete = false;
};

// Converts a feed file's bytes to UTF-8 according to its byte order mark or the encoding its
// XML declaration names (UTF-8 when it names none).
TFeedText DecodeFeedText(const std::string& bytes);

// Length of the longest start of text that is valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
std::size_t ValidUtf8Length(const std::string& text);

}  // namespace korvel
