// Comparing names and texts the way people read them.
#pragma once

#include <string>
#include <string_view>

namespace korvel {

// The text without leading and trailing white space.
std::string TrimText(const std::string& text);
// The same part of the text, without a copy.
std::string_view TrimTextView(std::string_view text);

// The text with every letter in lower case (ASCII and the letters of other scripts that have
// a simple lower-case form); invalid UTF-8 bytes are kept as they are.
std::string FoldCase(const std::string& text);

// True when a and b, trimmed, are equal ignoring case. Names of applications, servers and
// channels are compared this way; a name is empty when it matches "" here.
bool SameTextTrimmed(const std::string& a, const std::string& b);

// Compares ignoring case with the user's locale collation: <0, 0 or >0.
int CompareTextLocale(const std::string& a, const std::string& b);

}  // namespace korvel
