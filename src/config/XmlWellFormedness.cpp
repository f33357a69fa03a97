/*
 * Finds two kinds of error in an XML document: references that XML does not allow, by scanning the
 * raw text, and attribute names repeated within one element, by walking the parsed tree. The scan
 * jumps over markup where a bare '&' is legal and collects entity names from a document type
 * declaration on the way, so that later references to them pass. Both searches answer with a byte
 * offset or npos, which lets one std::min join them.
 */
#include "config/XmlWellFormedness.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

namespace korvel {

namespace {

constexpr std::size_t kNone = std::string::npos;

// Refuses zero and the other control characters below 0x20 except tab, line feed and carriage
// return, the surrogates D800 to DFFF, and FFFE and FFFF.
bool IsXmlChar(unsigned long code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The general entities an internal subset declares; a reference to one of them is well-formed
// (the parser leaves it unexpanded, which is what keeps entity bombs small).
std::set<std::string_view> DeclaredEntities(std::string_view subset) {
  // The views point into subset, so the set must not outlive the document text.
  std::set<std::string_view> names;
  constexpr std::string_view kDeclaration = "<!ENTITY";
  for (std::size_t at = subset.find(kDeclaration); at != kNone; at = subset.find(kDeclaration, at + 1)) {
    std::size_t begin = at + kDeclaration.size();
    while (begin < subset.size() && std::isspace(static_cast<unsigned char>(subset[begin]))) ++begin;
    std::size_t end = begin;
    while (end < subset.size() && IsNameChar(subset[end])) ++end;
    // A parameter entity has a percent sign where the name is expected, which leaves the name
    // empty, so it is not taken for a general entity.
    if (end > begin) names.insert(subset.substr(begin, end - begin));
  }
  return names;
}

// Length of a valid reference starting at text[at] == '&', 0 when it is not one.
std::size_t ReferenceLength(std::string_view text, std::size_t at,
                            const std::set<std::string_view>& declared) {
  const std::size_t end = text.find(';', at);
  if (end == kNone) return 0;
  const std::string_view body = text.substr(at + 1, end - at - 1);
  static constexpr std::string_view kNamed[] = {"amp", "lt", "gt", "quot", "apos"};
  if (std::find(std::begin(kNamed), std::end(kNamed), body) != std::end(kNamed) ||
      declared.contains(body)) {
    return end - at + 1;
  }
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  // Eight digits at most keep code within 32 bits, the largest being FFFFFFFF, so the sum cannot
  // overflow.
  if (digits.empty() || digits.size() > 8) return 0;
  unsigned long code = 0;
  for (const char c : digits) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (hex && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value < 0) return 0;
    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
  }
  // For &#x41; the code is 4 * 16 + 1 = 65, an allowed character, and the length is 6 with '&' and
  // ';' counted.
  return IsXmlChar(code) ? end - at + 1 : 0;
}

}  // namespace

std::size_t SkipLiteralMarkup(std::string_view text, std::size_t at) {
  struct Literal {
    std::string_view open;
    std::string_view close;
  };
  static constexpr Literal kLiterals[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  for (const Literal& literal : kLiterals) {
    if (text.substr(at, literal.open.size()) != literal.open) continue;
    // Searching behind the opening mark keeps its own characters from serving as the close, as the
    // dashes of a comment's start would.
    const std::size_t close = text.find(literal.close, at + literal.open.size());
    return close == kNone ? text.size() : close + literal.close.size();
  }
  if (text.substr(at, 9) == "<!DOCTYPE") {
    // An internal subset in brackets may itself hold '>' and entity values.
    const std::size_t bracket = text.find_first_of("[>", at);
    if (bracket != kNone && text[bracket] == '[') {
      const std::size_t close = text.find("]", bracket);
      const std::size_t end = close == kNone ? kNone : text.find('>', close);
      return end == kNone ? text.size() : end + 1;
    }
    return bracket == kNone ? text.size() : bracket + 1;
  }
  return kNone;
}

std::size_t FindBadReference(std::string_view text) {
  // Most documents hold no reference at all; one fast look for '&' spares them the walk over
  // every tag, which costs a list of tens of thousands of files more than parsing it.
  if (text.find('&') == kNone) return kNone;
  std::set<std::string_view> declared;
  for (std::size_t at = text.find_first_of("<&"); at != kNone; at = text.find_first_of("<&", at)) {
    if (text[at] == '<') {
      const std::size_t after = SkipLiteralMarkup(text, at);
      if (after != kNone && text.substr(at, 9) == "<!DOCTYPE") {
        declared = DeclaredEntities(text.substr(at, after - at));
      }
      // A tag is entered rather than skipped, one character on, so that references in its
      // attribute values are checked too.
      at = after == kNone ? at + 1 : after;
      continue;
    }
    const std::size_t length = ReferenceLength(text, at, declared);
    if (length == 0) return at;
    at += length;
  }
  return kNone;
}

std::size_t FindDuplicateAttribute(const pugi::xml_document& document) {
  std::size_t found = kNone;
  for (pugi::xml_node node = document.first_child(); node;) {
    if (node.first_attribute() && node.first_attribute().next_attribute()) {
      std::set<std::string_view> names;
      for (const pugi::xml_attribute attribute : node.attributes()) {
        if (!names.insert(attribute.name()).second) {
          found = std::min(found, static_cast<std::size_t>(node.offset_debug()));
          break;
        }
      }
    }
    // Iterative walk: the parser accepts deep nesting, which must not cost stack here.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    // The climb stops at a node with a sibling, or runs out above the document node, whose null
    // parent ends the loop.
    if (node) node = node.next_sibling();
  }
  return found;
}

std::size_t FindMalformedMarkup(const std::string& text, const pugi::xml_document& document) {
  // npos is the largest std::size_t, so a finding of either search wins over none, and the earlier
  // of two wins: 40 and npos give 40.
  return std::min(FindBadReference(text), FindDuplicateAttribute(document));
}

std::size_t FindZeroByte(std::string_view text) { return text.find('\0'); }

std::string ZeroByteAt(std::size_t offset) {
  return "A zero byte at offset " + std::to_string(offset);
}

std::string MalformedMarkupAt(std::size_t offset) {
  return "Malformed reference or repeated attribute at offset " + std::to_string(offset);
}

}  // namespace korvel
