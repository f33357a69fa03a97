// Case-insensitive comparison as the settings store and process lookup need it (ASCII letters
// only, which is what names of keys and programs use; other bytes compare exactly).
#pragma once

#include <string>
#include <string_view>

namespace korvel {

std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace korvel
