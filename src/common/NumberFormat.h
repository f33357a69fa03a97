// Numbers in files are always written and read with '.' as decimal separator, whatever the
// user's locale says.
#pragma once

#include <string>

namespace korvel {

// General form with up to 15 significant digits ("1.5", "1E20", "1E-5").
std::string FloatToDotStr(double value);

// Reads a number with '.' as decimal separator (surrounding blanks allowed); defaultValue when
// the text is not one number as a whole.
double DotStrToFloatDef(const std::string& text, double defaultValue);

}  // namespace korvel
