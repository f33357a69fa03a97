#include "config/XmlValueReaders.h"

#include "config/TextCompare.h"
#include "config/XmlWellFormedness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "common/DataFileCap.h"

namespace korvel {

namespace {

// The element's own character data; a blank text whose first sub-node is a CDATA section
// gives the CDATA text, so values written as CDATA keep their markup characters.
std::string OwnText(const pugi::xml_node& node) {
  // A document parsed with embedded text keeps the first text in the element itself.
  std::string text = node.value();
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata) text += child.value();
  }
  const pugi::xml_node first = node.first_child();
  if (TrimTextView(text).empty() && first && first.type() == pugi::node_cdata) return first.value();
  return text;
}

pugi::xml_node RequireChild(const pugi::xml_node& element, const char* childName) {
  if (!element) {
    throw TXmlReadError(std::string("Cannot read \"") + childName + "\" of a missing XML element");
  }
  return element.child(childName);
}

}  // namespace

std::string ReadElementText(const pugi::xml_node& element, const char* childName,
                            const std::string& defaultValue) {
  const pugi::xml_node child = RequireChild(element, childName);
  return child ? OwnText(child) : defaultValue;
}

std::string ReadAttributeText(const pugi::xml_node& element, const char* attributeName,
                              const std::string& defaultValue) {
  const pugi::xml_attribute attribute = element.attribute(attributeName);
  if (!attribute) return defaultValue;
  const char* value = attribute.value();
  return TrimTextView(value).empty() ? defaultValue : std::string(value);
}

std::string ReadNodeText(const pugi::xml_node& elementOrNull, const std::string& defaultValue) {
  return elementOrNull ? OwnText(elementOrNull) : defaultValue;
}

bool ReadElementBool(const pugi::xml_node& element, const char* childName, bool defaultValue) {
  const pugi::xml_node child = RequireChild(element, childName);
  if (!child) return defaultValue;
  const std::string text = OwnText(child);
  const char first = text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  switch (first) {
    case '0': case 'F': case 'N': return false;
    case '1': case 'T': case 'Y': return true;
    default:
      throw TXmlReadError("\"" + text + "\" is not a valid boolean value of <" + childName + ">");
  }
}

int ReadElementInteger(const pugi::xml_node& element, const char* childName, int defaultValue) {
  const pugi::xml_node child = RequireChild(element, childName);
  if (!child) return defaultValue;
  const std::string raw = OwnText(child);
  std::string text = TrimText(raw);
  if (text.size() > 1 && text[0] == '+' && std::isdigit(static_cast<unsigned char>(text[1]))) {
    text.erase(0, 1);
  }
  int value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) {
    throw TXmlReadError("\"" + raw + "\" is not a valid integer value of <" + childName + ">");
  }
  return value;
}

namespace {

// pugixml has no DTD processing: it skips a document type declaration, never fetches external
// entities and leaves undeclared entity references as literal text, so hostile entity
// definitions cannot expand. Its parser and tree are non-recursive, so deep nesting costs
// memory, not stack. CDATA is kept as its own node, and a white-space-only text is kept when it
// is an element's only content so that such a value reads back unchanged. Fragment mode only so
// that text outside the root stays visible and can be refused below.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment;

// The rules pugixml leaves to us, on a document it has just parsed; badReference and zeroByte
// are where the text had a malformed reference and a zero byte (npos when none).
bool AcceptParsed(const pugi::xml_parse_result& result, pugi::xml_document& document,
                  std::size_t badReference, std::size_t zeroByte, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    document.reset();
    return false;
  };
  if (!result) {
    return fail(std::string(result.description()) + " at offset " + std::to_string(result.offset));
  }
  // In a text of single bytes the parser stops at a zero byte as at the end, so a document with
  // anything after one would read as whole. (In UTF-16 zero bytes are part of the characters.)
  if (zeroByte != std::string::npos &&
      (result.encoding == pugi::encoding_utf8 || result.encoding == pugi::encoding_latin1)) {
    return fail(ZeroByteAt(zeroByte));
  }
  // pugixml accepts several top-level elements and text after the root; a well-formed
  // document has exactly one root and nothing but white space, comments and processing
  // instructions beside it.
  int roots = 0;
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) {
      ++roots;
    } else if ((node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) &&
               !TrimText(node.value()).empty()) {
      return fail("Text outside the root element");
    }
  }
  if (roots != 1) return fail("The document must have exactly one root element");
  if (const std::size_t at = std::min(badReference, FindDuplicateAttribute(document)); at != std::string::npos) {
    return fail(MalformedMarkupAt(at));
  }
  if (error) error->clear();
  return true;
}

}  // namespace

bool LoadXmlText(const std::string& text, pugi::xml_document& document, std::string* error) {
  document.reset();
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_auto);
  return AcceptParsed(result, document, FindBadReference(text), FindZeroByte(text), error);
}

int OpenDataFile(const std::string& path, std::uint64_t& size, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    return -1;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("Not a readable file: " + path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail("Not a readable file: " + path);
  }
  if (static_cast<std::uint64_t>(info.st_size) > kDataFileCapBytes) {
    ::close(fd);
    return fail(DataFileTooLarge(path));
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

std::string DataFileTooLarge(const std::string& path) {
  return path + " is larger than " + std::to_string(kDataFileCapBytes) + " bytes";
}

bool ReadDataFile(const std::string& path, std::string& content, std::string* error) {
  content.clear();
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    content.clear();
    return false;
  };
  std::uint64_t size = 0;
  const int fd = OpenDataFile(path, size, error);
  if (fd < 0) return false;
  // One spare byte notices a file that grew since it was opened; it is then read on up to the cap.
  content.resize(static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > kDataFileCapBytes) break;
      content.resize(std::min<std::size_t>(kDataFileCapBytes + 1, filled + 65536));
    }
    const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return fail("Cannot read " + path);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (filled > kDataFileCapBytes) return fail(DataFileTooLarge(path));
  content.resize(filled);
  return true;
}

bool LoadXmlDocument(const std::string& path, pugi::xml_document& document, std::string* error) {
  document.reset();
  std::string text;
  if (!ReadDataFile(path, text, error)) return false;
  return LoadXmlText(text, document, error);
}

bool LoadLargeXmlDocument(const std::string& path, std::string& buffer, pugi::xml_document& document,
                          std::string* error) {
  document.reset();
  if (!ReadDataFile(path, buffer, error)) return false;
  // Parsing in place takes the text's last byte for its end mark and reads it only where a
  // tag may end: a last byte of text would be lost ("<r/>1" would pass). A line end after the
  // document changes nothing else.
  buffer.push_back('\n');
  // Checked first: parsing in place rewrites the text.
  const std::size_t badReference = FindBadReference(buffer);
  const std::size_t zeroByte = FindZeroByte(buffer);
  const pugi::xml_parse_result result = document.load_buffer_inplace(
      buffer.data(), buffer.size(), kParseOptions | pugi::parse_embed_pcdata, pugi::encoding_auto);
  if (AcceptParsed(result, document, badReference, zeroByte, error)) return true;
  buffer = std::string();
  return false;
}

}  // namespace korvel
