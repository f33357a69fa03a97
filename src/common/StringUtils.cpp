/*
 * Trims, splits and escapes text byte by byte, without using the locale. SingleLine cuts its text
 * at line breaks and passes each piece to EscapeControls, which copies printable text and turns
 * control characters and invalid bytes into backslash escapes; the UTF-8 check tells it how far to
 * step. No state is kept between calls, and TrimBlanksView returns a part of the caller's text
 * where the others build new strings.
 */
#include "common/StringUtils.h"

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Length of the valid UTF-8 sequence that starts at text[at] (no overlong forms, surrogates or
// values past U+10FFFF), 0 when none starts there; codePoint receives its value.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& codePoint) {
  struct Form {
    unsigned char leadFrom, leadTo, secondFrom, secondTo;
    std::size_t length;
  };
  // The second byte's range carries the overlong, surrogate and upper-limit rules.
  static constexpr Form kForms[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  for (const Form& form : kForms) {
    if (byte(at) < form.leadFrom || byte(at) > form.leadTo) continue;
    // A sequence cut off by the end of the text is invalid; this check must precede the reads of
    // the following bytes.
    if (at + form.length > text.size()) return 0;
    if (byte(at + 1) < form.secondFrom || byte(at + 1) > form.secondTo) return 0;
    // The mask keeps the lead byte's payload bits: for length 3 it is 0x0F, so E2 82 AC starts
    // with 2, becomes 0x82 and ends as 0x20AC.
    codePoint = byte(at) & (0xFF >> (form.length + 1));
    for (std::size_t index = 1; index < form.length; ++index) {
      if ((byte(at + index) & 0xC0) != 0x80) return 0;
      codePoint = (codePoint << 6) | (byte(at + index) & 0x3F);
    }
    return form.length;
  }
  return 0;
}

void AppendHexEscape(std::string& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += prefix;
  // Goes from the highest digit down, keeping leading zeros: 0x9B with four digits gives "009b".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kDigits[(value >> shift) & 0x0F];
}

void AppendC0Escape(std::string& out, unsigned char c) {
  // The letters that C and the shells read for the controls that have one.
  static constexpr std::pair<unsigned char, char> kNamed[] = {
      {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'},
      {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}, {0x1B, 'e'},
  };
  for (const auto& [control, letter] : kNamed) {
    if (control == c) {
      out += '\\';
      out += letter;
      return;
    }
  }
  AppendHexEscape(out, "\\x", c, 2);
}

}  // namespace

std::string TrimBlanks(std::string_view text) { return std::string(TrimBlanksView(text)); }

// The view points into the caller's characters and must not outlive them. Text of blanks alone
// gives an empty view.
std::string_view TrimBlanksView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string ExtractFileExt(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  // The last dot belongs to a folder name here, as in "/a.b/c", so the file has no extension.
  if (slash != std::string_view::npos && dot < slash) return std::string();
  // The dot is included: "a.tar.gz" gives ".gz", and ".profile" gives the whole name.
  return std::string(path.substr(dot));
}

// Existing backslashes are copied unchanged, so the result is for display and cannot be decoded
// without ambiguity.
std::string EscapeControls(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) {
      AppendC0Escape(result, c);
      ++at;
    } else if (c < 0x80) {
      result += static_cast<char>(c);
      ++at;
    } else {
      char32_t codePoint = 0;
      const std::size_t length = Utf8SequenceAt(text, at, codePoint);
      if (length == 0) {
        // A terminal that does not read UTF-8 would take such a byte as a C1 control.
        AppendHexEscape(result, "\\x", c, 2);
        // Stepping over just the one bad byte keeps what follows: E2 followed by "A" gives
        // "\xe2A".
        ++at;
      } else if (codePoint < 0xA0) {
        AppendHexEscape(result, "\\u", static_cast<unsigned>(codePoint), 4);
        at += length;
      } else {
        result.append(text.substr(at, length));
        at += length;
      }
    }
  }
  return result;
}

// Breaks are cut out before escaping, which would otherwise turn them into visible "\n" text. A
// run of breaks yields one separator: "\na\r\n\r\nb\n" with ", " gives "a, b". The separator
// itself is not escaped.
std::string SingleLine(std::string_view text, std::string_view separator) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsLineBreak(text[begin])) ++begin;
  while (end > begin && IsLineBreak(text[end - 1])) --end;
  std::string result;
  result.reserve(end - begin);
  while (begin < end) {
    std::size_t stop = begin;
    while (stop < end && !IsLineBreak(text[stop])) ++stop;
    result += EscapeControls(text.substr(begin, stop - begin));
    if (stop == end) break;
    result += separator;
    begin = stop;
    while (begin < end && IsLineBreak(text[begin])) ++begin;
  }
  return result;
}

std::string HexText(const unsigned char* bytes, std::size_t length, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    // High half first, so the byte 0xAF becomes "af".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace korvel
