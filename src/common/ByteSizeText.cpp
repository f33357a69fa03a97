/*
 * Scales a byte count to a unit and formats the figure with the decimal mark of the current
 * language.
 */
#include "common/ByteSizeText.h"

#include <cstdio>

#include "common/Translate.h"

namespace korvel {

std::string ByteSizeText(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // Rounding can carry a figure into the next unit ("999.96 kB" is "1.0 MB", not "1000 kB").
  while (unit + 1 < std::size(kUnits) && value >= 999.5) {
    value /= 1000.0;
    ++unit;
  }
  // The limit is 9.95 because one decimal would round anything from there up to "10.0": 9940 bytes
  // give "9.9 kB", 9950 give "10 kB".
  return DecimalFigure(value, value < 9.95 ? 1 : 0) + " " + kUnits[unit];
}

std::string DecimalFigure(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string figure = text;
  // A prefix test, so regional codes such as "de_AT" get the comma too.
  if (CurrentLanguage().rfind("de", 0) == 0) {
    for (char& c : figure) {
      if (c == '.') c = ',';
    }
  }
  return figure;
}

}  // namespace korvel
