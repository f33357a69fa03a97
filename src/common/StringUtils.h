// Small text helpers for ASCII-only rules (keys, extensions, switches).
#pragma once

#include <string>
#include <string_view>

namespace korvel {

// Lower- or upper-cases ASCII letters only; other bytes (UTF-8 included) are left alone.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// Equal when equal after lower-casing ASCII letters.
bool SameTextAscii(std::string_view left, std::string_view right);

// Removes blanks (spaces, tabs, line breaks) from both ends.
std::string TrimBlanks(std::string_view text);

// The extension of the last path component from its last "." on; empty when it has none.
std::string ExtractFileExt(std::string_view path);

}  // namespace korvel
