// Sizes and other figures as people read them in messages and progress lines.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// bytes in decimal units: "512 bytes", "1.5 kB", "212 MB", "3.2 GB"; one decimal below ten
// units, none above, so that a message keeps a short, stable figure.
std::string ByteSizeText(std::uint64_t bytes);

// value with the given number of decimals and the decimal mark of the language shown: German
// writes "29,4" where English writes "29.4".
std::string DecimalFigure(double value, int decimals);

}  // namespace korvel
