/*
 * Turns a list's octal mode text, or failing that the look of the file itself, into the permission
 * bits of a new file, with the umask passed in by the caller taken off.
 */
#include "engine/FileModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/FileUtils.h"
#include "common/StringUtils.h"

namespace korvel {
namespace {

bool ParseOctalMode(const std::string& text, mode_t& mode) {
  const std::string trimmed = TrimBlanks(text);
  // Four digits at most leave room for a leading zero or special-bits digit: "755" gives 7*64 +
  // 5*8 + 5 = 0755.
  if (trimmed.empty() || trimmed.size() > 4) return false;
  mode_t value = 0;
  for (char c : trimmed) {
    if (c < '0' || c > '7') return false;
    value = value * 8 + static_cast<mode_t>(c - '0');
  }
  mode = value;
  return true;
}

}  // namespace

mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

mode_t NewFileMode(const std::string& modeText, const std::string& path, mode_t umask) {
  mode_t mode = 0;
  if (!ParseOctalMode(modeText, mode)) mode = LooksLikeProgram(path) ? 0755 : 0644;
  // The 0777 mask drops a fourth digit: "4755" under umask 022 ends as 0755.
  return mode & 0777 & ~umask;
}

}  // namespace korvel
