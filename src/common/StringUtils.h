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

// Outside text made harmless for a terminal: every control character (C0, DEL, and C1 as UTF-8
// encodes it) and every byte that is not part of valid UTF-8 becomes a visible escape ("\e",
// "\a", "\n", "\x7f", "\u009b", "\xc3"). Everything else, backslashes included, stays as it is.
std::string EscapeControls(std::string_view text);

// The text on one line for a log or a terminal: line breaks at either end are dropped, each run
// of them inside becomes separator, and every other control is escaped as EscapeControls does.
std::string SingleLine(std::string_view text, std::string_view separator);
// The separator of the log and of standard error: a visible mark where a message broke its line.
inline constexpr char kLineSeparator[] = " | ";

// Two hex digits per byte, upper or lower case (digests: MD5 is listed in upper case, SHA-256 in
// lower case).
std::string HexText(const unsigned char* bytes, std::size_t length, bool upperCase);

}  // namespace korvel
