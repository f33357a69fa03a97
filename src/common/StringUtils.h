// Small text helpers for ASCII-only rules (keys, extensions, switches).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The ASCII case helpers belong with these, but live in platform/, the lowest layer that all
// their users may include.
#include "platform/AsciiText.h"

namespace korvel {

// Removes blanks (spaces, tabs, line breaks) from both ends.
std::string TrimBlanks(std::string_view text);
// The same part of the text, without a copy.
std::string_view TrimBlanksView(std::string_view text);

// The extension of the last path component from its last "." on; empty when it has none.
std::string ExtractFileExt(std::string_view path);

// Two hex digits per byte, upper or lower case (digests: MD5 is listed in upper case, SHA-256 in
// lower case).
std::string HexText(const unsigned char* bytes, std::size_t length, bool upperCase);

}  // namespace korvel
