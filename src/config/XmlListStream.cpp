#include "config/XmlListStream.h"

#include "common/DataFileCap.h"
#include "config/TXmlPieceCutter.h"
#include "config/XmlValueReaders.h"
#include "config/XmlWellFormedness.h"
#include "platform/AsciiText.h"
#include "platform/TFileDescriptor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

namespace korvel {

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;
constexpr unsigned kPieceOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                   pugi::parse_fragment | pugi::parse_embed_pcdata;

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// The value of the XML declaration's encoding, "" without one; nullopt when the declaration
// does not end within head.
std::optional<std::string_view> DeclaredEncoding(std::string_view head) {
  if (!head.starts_with("<?xml") || head.size() < 6 ||
      (head[5] != ' ' && head[5] != '\t' && head[5] != '\r' && head[5] != '\n')) {
    return std::string_view();
  }
  const std::size_t end = head.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = head.substr(0, end);
  const std::size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return std::string_view();
  const std::size_t quote = declaration.find_first_of("\"'", name);
  if (quote == std::string_view::npos) return std::nullopt;
  const std::size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return declaration.substr(quote + 1, close - quote - 1);
}

// Whether the pieces can be parsed as UTF-8 on their own: a UTF-8 byte order mark at most,
// no zero byte among the first (as UTF-16 and UTF-32 have), and no other declared encoding.
// head is the file's start, or all of it when shorter.
bool StartsAsUtf8(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  if (head.substr(0, 4).find('\0') != std::string_view::npos) return false;
  const std::optional<std::string_view> encoding = DeclaredEncoding(head);
  return encoding && (encoding->empty() || SameTextAscii(*encoding, "UTF-8"));
}

// One piece of the list's content, parsed in place; offset is its place in the file.
bool ReadPiece(std::string& piece, std::uint64_t offset, pugi::xml_document& document,
               const TXmlNodeVisitor& onEntry, std::string* error) {
  // A piece that ends early at a zero byte can still parse.
  if (const std::size_t zero = FindZeroByte(piece); zero != std::string::npos) {
    return Fail(error, ZeroByteAt(offset + zero));
  }
  // The last byte is the parser's end mark, read only where a tag may end (see
  // LoadLargeXmlDocument): a line end keeps a last byte of text.
  piece.push_back('\n');
  // Checked first: parsing in place rewrites the text.
  const std::size_t badReference = FindBadReference(piece);
  const pugi::xml_parse_result result =
      document.load_buffer_inplace(piece.data(), piece.size(), kPieceOptions, pugi::encoding_utf8);
  if (!result) {
    return Fail(error, std::string(result.description()) + " at offset " +
                           std::to_string(offset + static_cast<std::uint64_t>(result.offset)));
  }
  if (const std::size_t at = std::min(badReference, FindDuplicateAttribute(document));
      at != std::string::npos) {
    return Fail(error, MalformedMarkupAt(offset + at));
  }
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) onEntry(node);
  }
  return true;
}

bool ReadWhole(const std::string& path, const std::string& listName, const TXmlNodeVisitor& onEntry,
               const TXmlNodeVisitor& onRoot, std::string* error) {
  std::string text;
  pugi::xml_document document;
  if (!LoadLargeXmlDocument(path, text, document, error)) return false;
  pugi::xml_node root = document.document_element();
  const pugi::xml_node list = root.child(listName.c_str());
  for (pugi::xml_node node = list.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) onEntry(node);
  }
  if (list) {
    // Text read into the element itself stays through remove_children: a bare copy of the
    // list takes its place instead.
    pugi::xml_node bare = root.insert_child_before(pugi::node_element, list);
    bare.set_name(list.name());
    for (const pugi::xml_attribute attribute : list.attributes()) bare.append_copy(attribute);
    root.remove_child(list);
  }
  onRoot(root);
  return true;
}

}  // namespace

bool StreamXmlList(const std::string& path, const std::string& listName,
                   const TXmlNodeVisitor& onEntry, const TXmlNodeVisitor& onRoot,
                   std::string* error, std::size_t pieceBytes) {
  std::uint64_t size = 0;
  const int fd = OpenDataFile(path, size, error);
  if (fd < 0) return false;
  const TFileDescriptor file(fd);

  TXmlPieceCutter cutter(listName);
  std::string pending;   // read, not yet handed on; pending[0] is the byte at offset base
  std::string skeleton;  // the document without the list's content
  std::string piece;
  pugi::xml_document pieceDocument;
  std::uint64_t base = 0;
  std::size_t scanned = 0;
  bool checkedStart = false;
  enum class TPhase { BeforeList, InList, AfterList } phase = TPhase::BeforeList;
  // Moves the first count bytes out of pending, into target.
  auto take = [&](std::size_t count, std::string& target) {
    target.append(pending, 0, count);
    pending.erase(0, count);
    base += count;
    scanned -= count;
  };
  auto handOn = [&](std::size_t count) {
    if (count == 0) return true;
    const std::uint64_t offset = base;
    piece.clear();
    take(count, piece);
    return ReadPiece(piece, offset, pieceDocument, onEntry, error);
  };

  for (bool ended = false; !ended;) {
    const std::size_t filled = pending.size();
    pending.resize(filled + kReadBlockBytes);
    const ssize_t got = ::read(fd, pending.data() + filled, kReadBlockBytes);
    pending.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(error, "Cannot read " + path);
    if (base + pending.size() > kDataFileCapBytes) return Fail(error, DataFileTooLarge(path));
    ended = got == 0;
    if (!checkedStart && (ended || pending.size() >= kReadBlockBytes)) {
      checkedStart = true;
      if (!StartsAsUtf8(pending)) return ReadWhole(path, listName, onEntry, onRoot, error);
    }
    while (checkedStart && phase != TPhase::AfterList && scanned < pending.size()) {
      TXmlPieceCutter::TEvent event;
      scanned = cutter.Scan(pending, scanned, base, event);
      switch (event) {
        case TXmlPieceCutter::TEvent::None:
          break;
        case TXmlPieceCutter::TEvent::Unsupported:
          // Before the list: a document type declaration, which the whole-tree reader knows
          // how to skip. In the list's content such markup is never well-formed.
          if (phase == TPhase::BeforeList) return ReadWhole(path, listName, onEntry, onRoot, error);
          return Fail(error, "Unexpected \"<!\" at offset " + std::to_string(cutter.TagStart()));
        case TXmlPieceCutter::TEvent::ListOpened:
          take(scanned, skeleton);
          phase = TPhase::InList;
          break;
        case TXmlPieceCutter::TEvent::EntryEnded:
          if (scanned >= pieceBytes && !handOn(scanned)) return false;
          break;
        case TXmlPieceCutter::TEvent::ListClosed:
          if (!handOn(static_cast<std::size_t>(cutter.TagStart() - base))) return false;
          phase = TPhase::AfterList;
          break;
      }
    }
  }
  if (phase == TPhase::InList) {
    return Fail(error, "The document ends inside <" + listName + ">");
  }
  skeleton += pending;
  pending = std::string();
  pugi::xml_document document;
  if (!LoadXmlText(skeleton, document, error)) return false;
  onRoot(document.document_element());
  return true;
}

}  // namespace korvel
