#include "engine/FileModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "catalogue/SafePaths.h"
#include "common/StringUtils.h"
#include "config/XmlValueReaders.h"

namespace korvel {
namespace {

bool ParseOctalMode(const std::string& text, mode_t& mode) {
  const std::string trimmed = TrimBlanks(text);
  if (trimmed.empty() || trimmed.size() > 4) return false;
  mode_t value = 0;
  for (char c : trimmed) {
    if (c < '0' || c > '7') return false;
    value = value * 8 + static_cast<mode_t>(c - '0');
  }
  mode = value;
  return true;
}

bool LooksExecutable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  return got >= 2 && head[0] == '#' && head[1] == '!';
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t NewFileMode(const std::string& modeText, const std::string& path) {
  mode_t mode = 0;
  if (!ParseOctalMode(modeText, mode)) mode = LooksExecutable(path) ? 0755 : 0644;
  return mode & 0777 & ~CurrentUmask();
}

bool ApplyNewFileMode(const std::string& path, const std::string& modeText) {
  return ::chmod(path.c_str(), NewFileMode(modeText, path)) == 0;
}

std::map<std::string, std::string> ReadEntryModes(const std::string& listPath) {
  std::map<std::string, std::string> modes;
  pugi::xml_document document;
  if (!LoadXmlDocument(listPath, document)) return modes;
  try {
    const pugi::xml_node files = document.document_element().child("ValidityData");
    for (pugi::xml_node entry = files.first_child(); entry; entry = entry.next_sibling()) {
      if (entry.type() != pugi::node_element) continue;
      const std::string mode = ReadElementText(entry, "Mode", "");
      if (mode.empty()) continue;
      const std::string key = NormaliseSeparators(ReadElementText(entry, "InstallPath", "")) +
                              ReadAttributeText(entry, "Name", "");
      modes.emplace(key, mode);
    }
  } catch (const std::exception&) {
    modes.clear();
  }
  return modes;
}

}  // namespace korvel
