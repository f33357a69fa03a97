#include "common/MoCatalogue.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace korvel {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
// A catalogue of this client holds a few hundred texts; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileSize = 64u * 1024u * 1024u;

std::uint32_t ReadWord(const std::string& bytes, std::size_t offset, bool swapped) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  if (swapped) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  }
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// One string descriptor (length, offset) of a table; false when it points outside the file.
bool ReadString(const std::string& bytes, std::size_t descriptor, bool swapped, std::string& out) {
  if (descriptor > bytes.size() || bytes.size() - descriptor < 8) return false;
  const std::uint64_t length = ReadWord(bytes, descriptor, swapped);
  const std::uint64_t offset = ReadWord(bytes, descriptor + 4, swapped);
  if (offset > bytes.size() || length > bytes.size() - offset) return false;
  out.assign(bytes, static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  return true;
}

// Strings of plural entries hold several forms separated by NUL; the first form is the one
// looked up and returned.
std::string FirstForm(const std::string& text) {
  const auto nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

}  // namespace

bool TMoCatalogue::LoadFromFile(const std::string& path) {
  m_entries.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxFileSize) return false;
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) return false;
  return LoadFromBytes(bytes);
}

bool TMoCatalogue::LoadFromBytes(const std::string& bytes) {
  m_entries.clear();
  if (bytes.size() < 20) return false;
  const std::uint32_t magic = ReadWord(bytes, 0, false);
  bool swapped;
  if (magic == kMagic) {
    swapped = false;
  } else if (magic == kMagicSwapped) {
    swapped = true;
  } else {
    return false;
  }
  // Only the major revisions 0 and 1 exist; a higher one is a format we do not know.
  const std::uint32_t revision = ReadWord(bytes, 4, swapped);
  if ((revision >> 16) > 1) return false;
  const std::uint64_t count = ReadWord(bytes, 8, swapped);
  const std::uint64_t originals = ReadWord(bytes, 12, swapped);
  const std::uint64_t translations = ReadWord(bytes, 16, swapped);
  if (originals > bytes.size() || translations > bytes.size() ||
      count > (bytes.size() - originals) / 8 || count > (bytes.size() - translations) / 8) {
    return false;
  }

  std::unordered_map<std::string, std::string> entries;
  entries.reserve(static_cast<std::size_t>(count));
  std::string source;
  std::string translation;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!ReadString(bytes, static_cast<std::size_t>(originals + i * 8), swapped, source) ||
        !ReadString(bytes, static_cast<std::size_t>(translations + i * 8), swapped, translation)) {
      return false;
    }
    source = FirstForm(source);
    translation = FirstForm(translation);
    // The empty source text carries the catalogue header, not a translation.
    if (source.empty() || translation.empty()) continue;
    entries.emplace(std::move(source), std::move(translation));
  }
  m_entries = std::move(entries);
  return true;
}

const std::string* TMoCatalogue::Find(const std::string& source) const {
  const auto it = m_entries.find(source);
  return it == m_entries.end() ? nullptr : &it->second;
}

}  // namespace korvel
