/*
 * Turns a feed file's raw bytes into UTF-8 that an XML parser can read. DecodeFeedText settles the
 * encoding first, letting a byte order mark or UTF-16 byte pattern win over the XML declaration,
 * then converts through iconv unless the bytes are already UTF-8. Both paths end in the same
 * validity check, which cuts the text at the first bad sequence, and in a rewrite of the declared
 * encoding.
 */
#include "news/FeedText.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>

#include "config/TextCompare.h"

namespace korvel {

namespace {

// Where the encoding's value stands in the XML declaration at the start of text.
struct DeclaredEncoding {
  // npos means that no value was found; length then stays 0.
  std::size_t begin = std::string::npos;
  std::size_t length = 0;
};

DeclaredEncoding FindDeclaredEncoding(std::string_view text) {
  DeclaredEncoding found;
  if (text.substr(0, 5) != "<?xml") return found;
  const std::size_t close = text.find("?>");
  const std::string_view declaration = text.substr(0, close);
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return found;
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return found;
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return found;
  // The range lies between the quotes. In <?xml version="1.0" encoding="UTF-8"?> the opening quote
  // is at 29 and the closing one at 35, giving begin 30 and length 5.
  found.begin = at + 1;
  found.length = end - at - 1;
  return found;
}

std::string Convert(const std::string& bytes, const std::string& encoding, bool& complete) {
  complete = false;
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  // An encoding iconv does not know yields empty text with complete still false.
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  for (;;) {
    // Each round reuses the whole buffer, while in and inLeft keep their place: iconv has moved
    // them past what it consumed, so a full buffer (E2BIG) simply continues from there.
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (result != static_cast<std::size_t>(-1)) {
      complete = inLeft == 0;
      break;
    }
    if (errno != E2BIG) break;  // an invalid or cut-off sequence: keep what came before it
  }
  iconv_close(converter);
  return out;
}

// The encoding that a byte order mark or the first characters of an XML text in UTF-16 show;
// empty when they show neither.
std::string SixteenBitEncoding(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16";
  // The explicit length 4 is needed because the literal holds zero bytes, at which a plain C
  // string would end.
  if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4)) return "UTF-16LE";
  if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4)) return "UTF-16BE";
  return std::string();
}

bool IsUtf8Name(const std::string& encoding) {
  return SameTextTrimmed(encoding, "UTF-8") || SameTextTrimmed(encoding, "UTF8");
}

}  // namespace

std::size_t ValidUtf8Length(const std::string& text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    const unsigned char lead = data[at];
    std::size_t length = 0;
    unsigned long code = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      // A stray continuation byte (80 to BF), C0 or C1, which could start only overlong forms, or
      // a lead above F4.
      return at;
    }
    if (at + length > size) return at;
    for (std::size_t index = 1; index < length; ++index) {
      if ((data[at + index] & 0xC0) != 0x80) return at;
      code = (code << 6) | (data[at + index] & 0x3F);
    }
    const unsigned long smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    // Rejects what the bit patterns alone let through: E0 80 80 gives 0, below 0x800; ED A0 80
    // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return at;
    at += length;
  }
  return size;
}

TFeedText DecodeFeedText(const std::string& bytes) {
  TFeedText decoded;
  std::string encoding = SixteenBitEncoding(bytes);
  std::string text = bytes;
  if (encoding.empty() && text.starts_with("\xEF\xBB\xBF")) {
    // With the mark gone, "<?xml" stands at offset 0, where FindDeclaredEncoding expects it.
    text.erase(0, 3);
    encoding = "UTF-8";
  }
  if (encoding.empty()) {
    const DeclaredEncoding declared = FindDeclaredEncoding(text);
    encoding = declared.begin == std::string::npos ? "UTF-8" : text.substr(declared.begin, declared.length);
  }
  if (IsUtf8Name(encoding)) {
    decoded.Complete = true;
  } else {
    text = Convert(text, TrimText(encoding), decoded.Complete);
  }
  // UTF-8 input skipped Convert, so this is its only validity check.
  const std::size_t valid = ValidUtf8Length(text);
  if (valid < text.size()) {
    text.resize(valid);
    decoded.Complete = false;
  }
  // The parser must read the converted text as what it now is.
  const DeclaredEncoding declared = FindDeclaredEncoding(text);
  // Searched anew because conversion can shift offsets, and marked or UTF-16 input was not
  // searched before.
  if (declared.begin != std::string::npos) text.replace(declared.begin, declared.length, "UTF-8");
  decoded.Utf8 = std::move(text);
  return decoded;
}

}  // namespace korvel
