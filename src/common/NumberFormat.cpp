/*
 * Converts between double and text through to_chars and from_chars, then adapts the result: output
 * gets a short upper-case exponent, input may have blanks around it and a leading plus.
 */
#include "common/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/StringUtils.h"

namespace korvel {

std::string FloatToDotStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";  // no "-0"
  // to_chars never looks at the locale, unlike printf.
  char buffer[64];
  // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3". In return, a value that needs 16
  // or 17 digits does not read back exactly.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                          std::chars_format::general, 15);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  // "1e+20" / "1e-05" become "1E20" / "1E-5".
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  // Drops the padding of the exponent: "05" becomes "5", "20" stays.
  const std::size_t firstDigit = exponent.find_first_not_of('0');
  exponent = firstDigit == std::string::npos ? "0" : exponent.substr(firstDigit);
  return mantissa + "E" + sign + exponent;
}

double DotStrToFloatDef(const std::string& text, double defaultValue) {
  std::string trimmed = TrimBlanks(text);
  // from_chars takes no leading '+'; a sign after it ("+-1") stays invalid.
  if (!trimmed.empty() && trimmed[0] == '+') {
    trimmed.erase(0, 1);
    if (trimmed.empty() || trimmed[0] == '-' || trimmed[0] == '+') return defaultValue;
  }
  if (trimmed.empty()) return defaultValue;
  double value = 0;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  // The whole text must be used up: "1,5" stops at the comma and gives defaultValue, as does
  // "1e999", which is out of range. "INF" and "NAN" are accepted, so what FloatToDotStr() writes
  // for them can be read back.
  if (error != std::errc() || stop != end) return defaultValue;
  return value;
}

}  // namespace korvel
