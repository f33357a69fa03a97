#include "news/FeedEntities.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "config/XmlWellFormedness.h"

namespace korvel {

namespace {

constexpr std::size_t kNone = std::string::npos;

// Far beyond what a feed that names a prefix or a site once needs, and small enough that a
// document built to multiply its entities (each one referring ten times to the next) is
// refused after a moment and a megabyte.
constexpr int kMaxNesting = 16;
constexpr std::size_t kMaxReferences = 100000;
constexpr std::size_t kMaxAddedBytes = 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsPredefined(std::string_view name) {
  static constexpr std::string_view kNamed[] = {"amp", "lt", "gt", "quot", "apos"};
  return std::find(std::begin(kNamed), std::end(kNamed), name) != std::end(kNamed);
}

struct TDeclarations {
  // Entities whose text the subset gives.
  std::map<std::string, std::string, std::less<>> Internal;
  // Entities whose first declaration gives no text to expand: external ones, which are never
  // fetched, and those declared after a parameter entity reference, which is never expanded
  // and so might have declared them first.
  std::set<std::string, std::less<>> Unusable;
  bool ParameterReferenceSeen = false;

  bool Declared(std::string_view name) const {
    return Internal.contains(name) || Unusable.contains(name);
  }
};

// Reads the document type declaration that starts at text[at] and collects its general
// entities; returns the offset after it, or kNone with the reason in why.
class TSubsetReader {
 public:
  TSubsetReader(std::string_view text, TDeclarations& declarations, std::string& why)
      : m_text(text), m_declarations(declarations), m_why(why) {}

  std::size_t Read(std::size_t at) {
    m_at = at + std::string_view("<!DOCTYPE").size();
    // Name and external identifier, whose quoted parts may hold '[' and '>'.
    while (m_at < m_text.size() && m_text[m_at] != '[' && m_text[m_at] != '>') {
      if (!SkipQuotedOrOne()) return Fail("an unterminated document type declaration");
    }
    if (m_at >= m_text.size()) return Fail("an unterminated document type declaration");
    if (m_text[m_at] == '>') return m_at + 1;
    ++m_at;
    for (;;) {
      SkipBlanks();
      if (m_at >= m_text.size()) return Fail("an unterminated internal subset");
      if (m_text[m_at] == ']') break;
      if (m_text[m_at] == '%') {
        const std::size_t end = m_text.find(';', m_at);
        if (end == kNone) return Fail("an unterminated parameter entity reference");
        m_declarations.ParameterReferenceSeen = true;
        m_at = end + 1;
        continue;
      }
      if (StartsWith("<!--") || StartsWith("<?")) {
        const std::size_t after = SkipLiteralMarkup(m_text, m_at);
        if (after == kNone || after >= m_text.size())
          return Fail("an unterminated internal subset");
        m_at = after;
      } else if (StartsWith("<!ENTITY")) {
        if (!ReadEntity()) return kNone;
      } else if (StartsWith("<!")) {
        if (!SkipDeclaration()) return Fail("an unterminated markup declaration");
      } else {
        return Fail("an internal subset that cannot be read");
      }
    }
    ++m_at;
    SkipBlanks();
    if (m_at >= m_text.size() || m_text[m_at] != '>')
      return Fail("an unterminated document type declaration");
    return m_at + 1;
  }

 private:
  std::size_t Fail(const std::string& reason) {
    m_why = "the document type declaration holds " + reason;
    return kNone;
  }

  bool Refuse(const std::string& reason) {
    Fail(reason);
    return false;
  }

  bool StartsWith(std::string_view prefix) const {
    return m_text.substr(m_at, prefix.size()) == prefix;
  }

  void SkipBlanks() {
    while (m_at < m_text.size() && IsBlank(m_text[m_at])) ++m_at;
  }

  // Steps over one quoted literal or one other character; false for an unterminated literal.
  bool SkipQuotedOrOne() {
    const char c = m_text[m_at];
    if (c != '"' && c != '\'') {
      ++m_at;
      return true;
    }
    const std::size_t close = m_text.find(c, m_at + 1);
    if (close == kNone) return false;
    m_at = close + 1;
    return true;
  }

  // Element, attribute-list and notation declarations: nothing here needs them.
  bool SkipDeclaration() {
    while (m_at < m_text.size() && m_text[m_at] != '>') {
      if (!SkipQuotedOrOne()) return false;
    }
    if (m_at >= m_text.size()) return false;
    ++m_at;
    return true;
  }

  std::string_view ReadName() {
    const std::size_t begin = m_at;
    while (m_at < m_text.size() && !IsBlank(m_text[m_at]) && m_text[m_at] != '>' &&
           m_text[m_at] != '"' && m_text[m_at] != '\'') {
      ++m_at;
    }
    return m_text.substr(begin, m_at - begin);
  }

  bool ReadEntity() {
    m_at += std::string_view("<!ENTITY").size();
    SkipBlanks();
    bool parameter = false;
    if (m_at < m_text.size() && m_text[m_at] == '%') {
      parameter = true;
      ++m_at;
      SkipBlanks();
    }
    const std::string_view name = ReadName();
    SkipBlanks();
    if (name.empty() || m_at >= m_text.size())
      return Refuse("an entity declaration that cannot be read");
    const char quote = m_text[m_at];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = m_text.find(quote, m_at + 1);
      if (close == kNone) return Refuse("an unterminated entity value");
      const std::string_view value = m_text.substr(m_at + 1, close - m_at - 1);
      m_at = close + 1;
      SkipBlanks();
      if (m_at >= m_text.size() || m_text[m_at] != '>')
        return Refuse("an entity declaration that cannot be read");
      ++m_at;
      // Only a parameter entity reference may stand for a '%' in a value, and none is allowed here.
      if (value.find('%') != kNone) return Refuse("a parameter entity reference");
      Declare(parameter, name, &value);
      return true;
    }
    if (!SkipDeclaration()) return Refuse("an unterminated entity declaration");
    Declare(parameter, name, nullptr);
    return true;
  }

  // The first declaration of a name is the one that holds.
  void Declare(bool parameter, std::string_view name, const std::string_view* value) {
    if (parameter || IsPredefined(name) || m_declarations.Declared(name)) return;
    if (value != nullptr && !m_declarations.ParameterReferenceSeen) {
      m_declarations.Internal.emplace(std::string(name), std::string(*value));
    } else {
      m_declarations.Unusable.emplace(name);
    }
  }

  std::string_view m_text;
  TDeclarations& m_declarations;
  std::string& m_why;
  std::size_t m_at = 0;
};

class TExpander {
 public:
  TExpander(const TDeclarations& declarations, std::size_t maxSize, std::string& why)
      : m_declarations(declarations), m_maxSize(maxSize), m_why(why) {}

  // Appends text to out with every declared entity's reference replaced, nested ones too.
  bool Expand(std::string_view text, std::string& out) {
    std::size_t copied = 0;
    for (std::size_t at = text.find_first_of("<&"); at != kNone;
         at = text.find_first_of("<&", at)) {
      if (text[at] == '<') {
        const std::size_t after = SkipLiteralMarkup(text, at);
        at = after == kNone ? at + 1 : after;
        continue;
      }
      const std::size_t end = std::min(text.find_first_of(";<&>\"' \t\r\n", at + 1), text.size());
      const std::string_view name = text.substr(at + 1, end - at - 1);
      if (end >= text.size() || text[end] != ';' || name.starts_with('#') || IsPredefined(name)) {
        at = end;
        continue;
      }
      // With an internal subset present, the parser's own check would let a name pass that the
      // subset merely mentions; what cannot be expanded here is refused.
      const auto internal = m_declarations.Internal.find(name);
      if (internal == m_declarations.Internal.end()) {
        return Fail("refers to the entity " + std::string(name) +
                    ", which it does not define in itself");
      }
      if (std::find(m_active.begin(), m_active.end(), name) != m_active.end()) {
        return Fail("has the entity " + std::string(name) + " refer to itself");
      }
      if (static_cast<int>(m_active.size()) >= kMaxNesting)
        return Fail("nests its entities too deeply");
      if (++m_references > kMaxReferences) return Fail("refers to its entities too often");
      out.append(text.substr(copied, at - copied));
      m_active.push_back(name);
      if (!Expand(internal->second, out)) return false;
      m_active.pop_back();
      if (out.size() > m_maxSize) return Fail("grows too large when its entities are expanded");
      copied = end + 1;
      at = copied;
    }
    out.append(text.substr(copied));
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    m_why = "the feed " + reason;
    return false;
  }

  const TDeclarations& m_declarations;
  std::size_t m_maxSize;
  std::string& m_why;
  std::vector<std::string_view> m_active;
  std::size_t m_references = 0;
};

// Where the document type declaration starts, or kNone when the root element comes first.
std::size_t FindDocumentType(std::string_view text) {
  for (std::size_t at = text.find('<'); at != kNone; at = text.find('<', at)) {
    if (text.substr(at, 9) == "<!DOCTYPE") return at;
    const std::size_t after = SkipLiteralMarkup(text, at);
    if (after == kNone) return kNone;
    at = after;
  }
  return kNone;
}

}  // namespace

bool ExpandInternalEntities(std::string& text, std::string& why) {
  why.clear();
  const std::size_t doctype = FindDocumentType(text);
  if (doctype == kNone) return true;
  TDeclarations declarations;
  const std::size_t body = TSubsetReader(text, declarations, why).Read(doctype);
  if (body == kNone) return false;
  if (declarations.Internal.empty() && declarations.Unusable.empty() &&
      !declarations.ParameterReferenceSeen) {
    return true;
  }
  std::string expanded = text.substr(0, body);
  TExpander expander(declarations, text.size() + kMaxAddedBytes, why);
  if (!expander.Expand(std::string_view(text).substr(body), expanded)) return false;
  text = std::move(expanded);
  return true;
}

}  // namespace korvel
