#include "config/TextCompare.h"

#include <cstring>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace korvel {

namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF count as invalid).
size_t DecodeUtf8(const std::string& text, size_t pos, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

void AppendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

// Case folding must not depend on whether the program has set a locale: the built-in UTF-8
// locale has the full Unicode case table, the "C" locale only ASCII.
wint_t ToLowerWide(wint_t codePoint) {
  static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8Locale ? towlower_l(codePoint, utf8Locale) : std::towlower(codePoint);
}

}  // namespace

std::string TrimText(const std::string& text) { return std::string(TrimTextView(text)); }

std::string_view TrimTextView(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsWhiteSpace(text[first])) ++first;
  while (last > first && IsWhiteSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string FoldCase(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, pos, codePoint);
    if (length == 0) {
      out += text[pos++];
      continue;
    }
    if (codePoint < 0x80) {
      // ASCII folds the same in every locale, the C locale included.
      out += static_cast<char>(codePoint >= 'A' && codePoint <= 'Z' ? codePoint + 32 : codePoint);
    } else {
      const auto lower = static_cast<char32_t>(ToLowerWide(static_cast<wint_t>(codePoint)));
      // A lower-case form outside the valid range would corrupt the text; keep the original.
      AppendUtf8(out, (lower > 0x10FFFF || (lower >= 0xD800 && lower <= 0xDFFF)) ? codePoint : lower);
    }
    pos += length;
  }
  return out;
}

bool SameTextTrimmed(const std::string& a, const std::string& b) {
  return FoldCase(TrimText(a)) == FoldCase(TrimText(b));
}

int CompareTextLocale(const std::string& a, const std::string& b) {
  const std::string foldedA = FoldCase(a);
  const std::string foldedB = FoldCase(b);
  // strcoll stops at an embedded NUL; such texts fall back to a byte comparison.
  if (foldedA.find('\0') != std::string::npos || foldedB.find('\0') != std::string::npos) {
    return foldedA.compare(foldedB);
  }
  return std::strcoll(foldedA.c_str(), foldedB.c_str());
}

}  // namespace korvel
