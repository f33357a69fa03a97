// Case rules for ASCII-only text (keys, extensions, switches, program names): only the ASCII
// letters change or fold; other bytes, UTF-8 included, are left alone and compare exactly.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

// Lower- or upper-cases ASCII letters only.
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// Equal when equal after lower-casing ASCII letters.
bool SameTextAscii(std::string_view left, std::string_view right);

}  // namespace korvel
