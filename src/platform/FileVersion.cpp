/*
 * Works out an executable's version by parsing its bytes, without loading or running it.
 * GetFileVersionString opens the path as a BoundedFile and lets the first four bytes choose
 * between PeFileVersion and ElfFileVersion. Both copy small pieces into vectors with
 * BoundedFile::Read and decode them through Bytes, whose Get is unchecked, so a piece must be
 * known to be long enough first. The PE path follows the resource tree to a fixed block of
 * numbers; the ELF path finds a note, takes a string out of its JSON and passes it to
 * NormaliseDottedVersion. A search that finds nothing usable ends in kNoVersion, without a reason.
 */
#include "platform/FileVersion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace korvel {

namespace {

// Version data is tiny; a larger claim is a damaged or hostile file, not a reason to allocate.
constexpr uint64_t kMaxBlob = 64 * 1024;

// Every read goes through here, so an offset taken from the file can never reach past its end.
class BoundedFile {
 public:
  explicit BoundedFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not hang; it is then refused as not a regular file.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) return;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(m_fd);
      // The destructor still runs for this object, so the closed descriptor is forgotten here;
      // otherwise it would be closed twice.
      m_fd = -1;
      return;
    }
    m_size = static_cast<uint64_t>(info.st_size);
  }
  ~BoundedFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // A copy would share the descriptor, and the first destructor would close it under the other
  // object.
  BoundedFile(const BoundedFile&) = delete;
  BoundedFile& operator=(const BoundedFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  uint64_t Size() const { return m_size; }

  // Fills out with exactly length bytes or returns false, in which case out may be partly filled
  // and must not be used.
  bool Read(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const {
    out.clear();
    // The length is compared with what is left after offset, because a sum of two values from the
    // file could wrap round. With a size of 100, offset 90 and length 20 fail as 20 > 10. The
    // offset test comes first so that the subtraction cannot wrap either.
    if (m_fd < 0 || length > kMaxBlob || offset > m_size || length > m_size - offset) return false;
    out.resize(static_cast<size_t>(length));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t got =
          ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      // A return of 0 means the file was cut short after its size was taken; going on would loop
      // for ever.
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int m_fd = -1;
  uint64_t m_size = 0;
};

// Little- or big-endian integers out of a buffer, bounds-checked.
struct Bytes {
  // Only a reference: the vector must outlive this object, and refilling it changes what later Get
  // calls see.
  const std::vector<uint8_t>& data;
  bool bigEndian = false;

  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= data.size() && length <= data.size() - offset;
  }
  // The caller must have established the range, through Has or a read of known length. The bytes
  // 34 12 give 0x1234 in little-endian order (shifts 0 and 8) and 0x3412 in big-endian order
  // (shifts 8 and 0).
  uint64_t Get(uint64_t offset, unsigned width) const {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      unsigned shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
      value |= static_cast<uint64_t>(data[offset + i]) << shift;
    }
    return value;
  }
  std::optional<uint64_t> U(uint64_t offset, unsigned width) const {
    if (!Has(offset, width)) return std::nullopt;
    return Get(offset, width);
  }
};

// ---- PE ----------------------------------------------------------------------------------

struct PeSection {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawSize;
  uint32_t rawOffset;
};

// Turns an address in the loaded image into a file position through the first section that covers
// it. With virtualAddress 0x1000, rawOffset 0x400 and rawSize 0x600, rva 0x1234 gives delta 0x234
// and offset 0x634. The result may still lie past the end of the file, which BoundedFile::Read
// then refuses.
std::optional<uint64_t> RvaToOffset(const std::vector<PeSection>& sections, uint64_t rva) {
  for (const PeSection& section : sections) {
    uint64_t extent = std::max(section.virtualSize, section.rawSize);
    if (rva >= section.virtualAddress && rva - section.virtualAddress < extent) {
      uint64_t delta = rva - section.virtualAddress;
      if (delta >= section.rawSize) return std::nullopt;  // uninitialised data: nothing on disk
      return static_cast<uint64_t>(section.rawOffset) + delta;
    }
  }
  return std::nullopt;
}

// Reads one resource directory at dirOffset (relative to the resource root) and returns the
// OffsetToData of the entry with the wanted id, or of the first entry when wantedId is empty.
std::optional<uint32_t> ResourceEntry(const BoundedFile& file, uint64_t rootOffset,
                                      uint64_t dirOffset, std::optional<uint32_t> wantedId) {
  std::vector<uint8_t> header;
  if (!file.Read(rootOffset + dirOffset, 16, header)) return std::nullopt;
  Bytes h{header};
  uint64_t named = h.Get(12, 2);
  uint64_t ids = h.Get(14, 2);
  uint64_t count = named + ids;
  if (count == 0) return std::nullopt;
  std::vector<uint8_t> entries;
  // The sum of two 16-bit counts can reach 131070, but the 64 KiB read limit refuses more than
  // 8192 entries of 8 bytes.
  if (!file.Read(rootOffset + dirOffset + 16, count * 8, entries)) return std::nullopt;
  Bytes e{entries};
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t name = static_cast<uint32_t>(e.Get(i * 8, 4));
    uint32_t target = static_cast<uint32_t>(e.Get(i * 8 + 4, 4));
    // Without a wanted id the first entry decides, so a file with several languages reports the
    // one its directory lists first.
    if (!wantedId) return target;
    // Named entries have the high bit set and never match a numeric id.
    if ((name & 0x80000000u) == 0 && name == *wantedId) return target;
  }
  return std::nullopt;
}

std::string PeFileVersion(const BoundedFile& file) {
  std::vector<uint8_t> buffer;
  if (!file.Read(0x3c, 4, buffer)) return kNoVersion;
  uint64_t peOffset = Bytes{buffer}.Get(0, 4);
  if (!file.Read(peOffset, 24, buffer) || std::memcmp(buffer.data(), "PE\0\0", 4) != 0)
    return kNoVersion;
  // This reads through buffer, which must stay unchanged until both fields are taken. The
  // signature has 4 bytes and the COFF header 20, hence the optional header at peOffset + 24.
  Bytes coff{buffer};
  uint64_t sectionCount = coff.Get(6, 2);
  uint64_t optionalSize = coff.Get(20, 2);
  uint64_t optionalOffset = peOffset + 24;

  std::vector<uint8_t> optional;
  if (!file.Read(optionalOffset, optionalSize, optional)) return kNoVersion;
  Bytes opt{optional};
  auto magic = opt.U(0, 2);
  if (!magic) return kNoVersion;
  // The position of the directory count depends on the format: 0x10b is PE32, 0x20b is PE32+,
  // whose wider fields push it 16 bytes further on.
  uint64_t directoryCountAt;
  if (*magic == 0x10b) {
    directoryCountAt = 92;
  } else if (*magic == 0x20b) {
    directoryCountAt = 108;
  } else {
    return kNoVersion;
  }
  auto directoryCount = opt.U(directoryCountAt, 4);
  // Directories are 8-byte pairs of address and size right after the count, and index 2 is the
  // resource directory. In PE32 its address is thus at 92 + 4 + 16 = 112 and its size at 116.
  const uint64_t resourceIndex = 2;
  if (!directoryCount || *directoryCount <= resourceIndex) return kNoVersion;
  auto resourceRva = opt.U(directoryCountAt + 4 + resourceIndex * 8, 4);
  auto resourceSize = opt.U(directoryCountAt + 8 + resourceIndex * 8, 4);
  if (!resourceRva || !resourceSize || *resourceRva == 0 || *resourceSize == 0) return kNoVersion;

  // The section table starts where the optional header ends. It is needed because the resource
  // address refers to the loaded image, not to the file.
  std::vector<uint8_t> table;
  if (!file.Read(optionalOffset + optionalSize, sectionCount * 40, table)) return kNoVersion;
  std::vector<PeSection> sections;
  Bytes t{table};
  for (uint64_t i = 0; i < sectionCount; ++i) {
    uint64_t at = i * 40;
    sections.push_back(PeSection{
        static_cast<uint32_t>(t.Get(at + 12, 4)), static_cast<uint32_t>(t.Get(at + 8, 4)),
        static_cast<uint32_t>(t.Get(at + 16, 4)), static_cast<uint32_t>(t.Get(at + 20, 4))});
  }
  auto root = RvaToOffset(sections, *resourceRva);
  if (!root) return kNoVersion;

  // Three fixed levels: type (16 = version), name, language. Each of the first two must lead to
  // a subdirectory, the last to a data entry; anything else is malformed.
  const uint32_t kSubdirectory = 0x80000000u;
  // Offsets inside the tree count from the resource root, so each level gets the same root and a
  // new directory offset, with the subdirectory bit masked off.
  auto typeEntry = ResourceEntry(file, *root, 0, 16u);
  if (!typeEntry || (*typeEntry & kSubdirectory) == 0) return kNoVersion;
  auto nameEntry = ResourceEntry(file, *root, *typeEntry & ~kSubdirectory, std::nullopt);
  if (!nameEntry || (*nameEntry & kSubdirectory) == 0) return kNoVersion;
  auto languageEntry = ResourceEntry(file, *root, *nameEntry & ~kSubdirectory, std::nullopt);
  if (!languageEntry || (*languageEntry & kSubdirectory) != 0) return kNoVersion;

  std::vector<uint8_t> dataEntry;
  if (!file.Read(*root + *languageEntry, 16, dataEntry)) return kNoVersion;
  Bytes d{dataEntry};
  // Unlike the offsets in the tree, the data entry holds an image address, so it goes through the
  // sections again.
  auto dataOffset = RvaToOffset(sections, d.Get(0, 4));
  uint64_t dataSize = d.Get(4, 4);
  if (!dataOffset) return kNoVersion;

  // VS_VERSIONINFO: length, value length, type, L"VS_VERSION_INFO\0", padding to 4, then the
  // fixed information (52 bytes, signature 0xFEEF04BD, file version MS and LS words).
  const uint64_t kFixedAt = 40;
  const uint64_t kFixedSize = 52;
  // The key ends at 6 + 16 * 2 = 38, padded to the 40 of kFixedAt; with the 52 fixed bytes the
  // block needs 92. Only these are read, so a large resource does not run into the read limit.
  if (dataSize < kFixedAt + kFixedSize) return kNoVersion;
  std::vector<uint8_t> info;
  if (!file.Read(*dataOffset, kFixedAt + kFixedSize, info)) return kNoVersion;
  Bytes v{info};
  static const char16_t kKey[] = u"VS_VERSION_INFO";
  for (size_t i = 0; i < 16; ++i) {
    if (v.Get(6 + 2 * i, 2) != static_cast<uint64_t>(kKey[i])) return kNoVersion;
  }
  if (v.Get(2, 2) < kFixedSize || v.Get(kFixedAt, 4) != 0xFEEF04BDu) return kNoVersion;
  // Each 32-bit half carries two parts, the higher 16 bits first: ms 0x000A0002 and ls 0x00010005
  // give 10.2.1.5.
  uint64_t ms = v.Get(kFixedAt + 8, 4);
  uint64_t ls = v.Get(kFixedAt + 12, 4);
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xffff) + "." +
         std::to_string(ls >> 16) + "." + std::to_string(ls & 0xffff);
}

// ---- ELF package note ----------------------------------------------------------------------

// Skips white space in JSON text.
void SkipBlanks(std::string_view text, size_t& at) {
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
    ++at;
}

// Reads a JSON string starting at its opening quote. Escapes other than \" and \\ are kept
// loosely (a version never needs them); what matters is finding where the string ends.
bool JsonString(std::string_view text, size_t& at, std::string& out) {
  out.clear();
  if (at >= text.size() || text[at] != '"') return false;
  ++at;
  while (at < text.size()) {
    char c = text[at++];
    if (c == '"') return true;
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c == '\\') {
      if (at >= text.size()) return false;
      char e = text[at++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u':
          // The four characters after the u are skipped and replaced by '?', which
          // NormaliseDottedVersion refuses, so a version written this way ends as kNoVersion.
          if (at + 4 > text.size()) return false;
          at += 4;
          out += '?';
          break;
        default:
          return false;
      }
      continue;
    }
    out += c;
  }
  return false;
}

bool SkipJsonValue(std::string_view text, size_t& at, int depth);

// Starts on the opening bracket and leaves at just past the matching close. With keys, a string
// and a colon must precede each value. A comma needs another element after it: [1,] fails because
// SkipJsonValue accepts no character at the closing bracket.
bool SkipJsonContainer(std::string_view text, size_t& at, int depth, char close, bool withKeys) {
  ++at;
  SkipBlanks(text, at);
  if (at < text.size() && text[at] == close) {
    ++at;
    return true;
  }
  for (;;) {
    std::string ignored;
    if (withKeys) {
      SkipBlanks(text, at);
      if (!JsonString(text, at, ignored)) return false;
      SkipBlanks(text, at);
      if (at >= text.size() || text[at++] != ':') return false;
    }
    if (!SkipJsonValue(text, at, depth + 1)) return false;
    SkipBlanks(text, at);
    if (at >= text.size()) return false;
    char c = text[at++];
    if (c == close) return true;
    if (c != ',') return false;
  }
}

bool SkipJsonValue(std::string_view text, size_t& at, int depth) {
  // JsonVersion starts at depth 1 and each container adds one. The limit bounds the recursion,
  // which a long run of opening brackets could otherwise drive until the stack is used up.
  if (depth > 32) return false;
  SkipBlanks(text, at);
  if (at >= text.size()) return false;
  char c = text[at];
  std::string ignored;
  if (c == '"') return JsonString(text, at, ignored);
  if (c == '{') return SkipJsonContainer(text, at, depth, '}', true);
  if (c == '[') return SkipJsonContainer(text, at, depth, ']', false);
  size_t start = at;
  while (at < text.size() &&
         std::string_view("+-.0123456789eEtruefalsn").find(text[at]) != std::string_view::npos)
    ++at;
  return at > start;
}

// The string value of the top-level "version" member, when the text is a JSON object.
std::optional<std::string> JsonVersion(std::string_view text) {
  size_t at = 0;
  SkipBlanks(text, at);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  ++at;
  std::optional<std::string> version;
  SkipBlanks(text, at);
  if (at < text.size() && text[at] == '}') return std::nullopt;
  for (;;) {
    std::string key;
    SkipBlanks(text, at);
    if (!JsonString(text, at, key)) return std::nullopt;
    SkipBlanks(text, at);
    if (at >= text.size() || text[at++] != ':') return std::nullopt;
    SkipBlanks(text, at);
    // Only a string at this level counts: a version inside a nested object, or one given as a
    // number, is passed over by SkipJsonValue. When the member is repeated, the first string wins.
    if (key == "version" && at < text.size() && text[at] == '"') {
      std::string value;
      if (!JsonString(text, at, value)) return std::nullopt;
      if (!version) version = value;
    } else if (!SkipJsonValue(text, at, 1)) {
      return std::nullopt;
    }
    SkipBlanks(text, at);
    if (at >= text.size()) return std::nullopt;
    char c = text[at++];
    // The result is given out only at the object's closing brace, so text cut off after the
    // version member yields nothing. What follows the brace is not looked at.
    if (c == '}') return version;
    if (c != ',') return std::nullopt;
  }
}

// Walks the notes of one note area; returns the normalised version of the package note.
std::optional<std::string> VersionFromNotes(const std::vector<uint8_t>& notes, bool bigEndian,
                                            uint64_t alignment) {
  Bytes n{notes, bigEndian};
  const uint64_t align = alignment == 8 ? 8 : 4;
  auto padded = [align](uint64_t size) { return (size + align - 1) / align * align; };
  uint64_t at = 0;
  while (n.Has(at, 12)) {
    uint64_t nameSize = n.Get(at, 4);
    uint64_t descSize = n.Get(at + 4, 4);
    uint64_t type = n.Get(at + 8, 4);
    uint64_t nameAt = at + 12;
    uint64_t descAt = nameAt + padded(nameSize);
    // The description is checked without its padding, so the last note may end right at its last
    // byte.
    if (!n.Has(nameAt, padded(nameSize)) || !n.Has(descAt, descSize)) return std::nullopt;
    if (type == 0xcafe1a7eu && nameSize == 4 && std::memcmp(&notes[nameAt], "FDO\0", 4) == 0) {
      std::string_view desc(reinterpret_cast<const char*>(&notes[descAt]), descSize);
      size_t nul = desc.find('\0');
      if (nul != std::string_view::npos) desc = desc.substr(0, nul);
      auto version = JsonVersion(desc);
      // A package note without a readable version still settles the matter: kNoVersion is returned
      // as a value, whereas nullopt lets ElfFileVersion go on to other note areas.
      if (!version) return std::string(kNoVersion);
      return NormaliseDottedVersion(*version);
    }
    uint64_t next = descAt + padded(descSize);
    if (next <= at) return std::nullopt;
    at = next;
  }
  return std::nullopt;
}

std::string ElfFileVersion(const BoundedFile& file) {
  std::vector<uint8_t> identity;
  // A 64-bit header has 64 bytes and a 32-bit one 52, so a tiny 32-bit file may fail the first
  // read and still be valid. Byte 4 tells the class and byte 5 the byte order.
  if (!file.Read(0, 64, identity) && !file.Read(0, 52, identity)) return kNoVersion;
  const bool is64 = identity[4] == 2;
  if (identity[4] != 1 && !is64) return kNoVersion;
  if (is64 && identity.size() < 64) return kNoVersion;
  if (identity[5] != 1 && identity[5] != 2) return kNoVersion;
  Bytes h{identity, identity[5] == 2};
  const unsigned word = is64 ? 8 : 4;

  // Section headers first: they name the note; a stripped file may have only program headers.
  uint64_t shOffset = h.Get(is64 ? 0x28 : 0x20, word);
  uint64_t shEntrySize = h.Get(is64 ? 0x3a : 0x2e, 2);
  uint64_t shCount = h.Get(is64 ? 0x3c : 0x30, 2);
  uint64_t shNames = h.Get(is64 ? 0x3e : 0x32, 2);
  const uint64_t minShEntry = is64 ? 64 : 40;
  std::vector<uint8_t> sectionTable;
  // The product cannot wrap, as both factors are 16-bit. A table above the read limit counts as
  // unreadable, and the program headers are tried instead.
  if (shOffset != 0 && shCount != 0 && shEntrySize >= minShEntry &&
      file.Read(shOffset, shCount * shEntrySize, sectionTable)) {
    Bytes s{sectionTable, h.bigEndian};
    auto field = [&](uint64_t index, unsigned at32, unsigned at64, unsigned width32,
                     unsigned width64) {
      return s.Get(index * shEntrySize + (is64 ? at64 : at32), is64 ? width64 : width32);
    };
    std::vector<uint8_t> names;
    // shNames is the index of the section that holds the names. When it cannot be read, each note
    // section is searched, since VersionFromNotes checks owner and type itself.
    bool haveNames = shNames < shCount && file.Read(field(shNames, 0x10, 0x18, 4, 8),
                                                    field(shNames, 0x14, 0x20, 4, 8), names);
    for (uint64_t i = 0; i < shCount; ++i) {
      if (field(i, 0x04, 0x04, 4, 4) != 7) continue;  // SHT_NOTE
      if (haveNames) {
        uint64_t nameAt = field(i, 0x00, 0x00, 4, 4);
        // The zero byte is part of the comparison, so a longer name such as .note.package2 does
        // not match.
        const std::string_view wanted(".note.package\0", 14);
        if (nameAt > names.size() || names.size() - nameAt < wanted.size() ||
            std::memcmp(&names[nameAt], wanted.data(), wanted.size()) != 0) {
          continue;
        }
      }
      std::vector<uint8_t> notes;
      if (!file.Read(field(i, 0x10, 0x18, 4, 8), field(i, 0x14, 0x20, 4, 8), notes)) continue;
      if (auto version = VersionFromNotes(notes, h.bigEndian, field(i, 0x20, 0x30, 4, 8)))
        return *version;
    }
  }

  uint64_t phOffset = h.Get(is64 ? 0x20 : 0x1c, word);
  uint64_t phEntrySize = h.Get(is64 ? 0x36 : 0x2a, 2);
  uint64_t phCount = h.Get(is64 ? 0x38 : 0x2c, 2);
  const uint64_t minPhEntry = is64 ? 56 : 32;
  std::vector<uint8_t> programTable;
  if (phOffset == 0 || phCount == 0 || phEntrySize < minPhEntry ||
      !file.Read(phOffset, phCount * phEntrySize, programTable)) {
    return kNoVersion;
  }
  Bytes p{programTable, h.bigEndian};
  // Segments have no names, so each note segment is searched; VersionFromNotes steps over notes of
  // other owners or types.
  for (uint64_t i = 0; i < phCount; ++i) {
    uint64_t base = i * phEntrySize;
    if (p.Get(base, 4) != 4) continue;  // PT_NOTE
    uint64_t offset = p.Get(base + (is64 ? 0x08 : 0x04), word);
    uint64_t size = p.Get(base + (is64 ? 0x20 : 0x10), word);
    uint64_t alignment = p.Get(base + (is64 ? 0x30 : 0x1c), word);
    std::vector<uint8_t> notes;
    if (!file.Read(offset, size, notes)) continue;
    if (auto version = VersionFromNotes(notes, h.bigEndian, alignment)) return *version;
  }
  return kNoVersion;
}

}  // namespace

// Writes each number anew, so leading zeros go: 01.2 becomes 1.2.0.0. An empty part, as in 1..2, a
// trailing dot or an empty text, gives kNoVersion.
std::string NormaliseDottedVersion(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    std::string part =
        text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // These checks must precede std::stoull, which throws on text without digits or out of range;
    // ten digits always fit 64 bits.
    if (part.empty() || part.size() > 10 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return kNoVersion;
    uint64_t number = std::stoull(part);
    if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return kNoVersion;
    parts.push_back(std::to_string(number));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 4) return kNoVersion;
  while (parts.size() < 4) parts.push_back("0");
  return parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
}

std::string GetFileVersionString(const std::string& path) {
  BoundedFile file(path);
  if (!file.IsOpen()) return kNoVersion;
  std::vector<uint8_t> magic;
  if (!file.Read(0, 4, magic)) return kNoVersion;
  if (magic[0] == 'M' && magic[1] == 'Z') return PeFileVersion(file);
  // The literal is split because the E would otherwise be read as another hexadecimal digit of the
  // escape.
  if (std::memcmp(magic.data(),
                  "\x7f"
                  "ELF",
                  4) == 0)
    return ElfFileVersion(file);
  return kNoVersion;
}

}  // namespace korvel
