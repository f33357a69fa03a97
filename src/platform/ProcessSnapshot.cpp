#include "platform/ProcessSnapshot.h"

#include "platform/AsciiText.h"
#include "platform/FileIo.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <unistd.h>

namespace korvel {

namespace {

// The kernel keeps only this many characters of a program name in comm.
constexpr size_t kCommLength = 15;

bool IsPid(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// The executable's path; "" with hidden set when we may not see it (another user's process),
// "" with hidden clear when there is none (kernel threads, zombies).
std::string ExecutableOf(const std::string& pidFolder, bool& hidden) {
  char buffer[PATH_MAX + 1];
  ssize_t length = ::readlink((pidFolder + "/exe").c_str(), buffer, PATH_MAX);
  hidden = length < 0 && (errno == EACCES || errno == EPERM);
  if (length <= 0) return "";
  std::string path(buffer, static_cast<size_t>(length));
  // A program replaced on disk (as after an update) still runs; the kernel marks its old path.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.erase(path.size() - deleted.size());
  }
  return path;
}

std::string CommOf(const std::string& pidFolder) {
  std::string comm;
  if (!ReadWholeFile(pidFolder + "/comm", comm)) return "";
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

bool CommMatches(const std::string& comm, const std::string& wantedFileName) {
  if (comm.empty()) return false;
  if (SameTextAscii(comm, wantedFileName)) return true;
  return comm.size() == kCommLength && wantedFileName.size() > kCommLength &&
         SameTextAscii(comm, std::string_view(wantedFileName).substr(0, kCommLength));
}

}  // namespace

bool IsProcessRunning(const std::string& exeName) {
  if (exeName.empty()) return false;
  const std::string wantedFileName = FileNameOf(exeName);
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (!found) {
    dirent* entry = ::readdir(proc);
    if (entry == nullptr) break;
    if (!IsPid(entry->d_name)) continue;
    const std::string pidFolder = std::string("/proc/") + entry->d_name;
    bool hidden = false;
    std::string executable = ExecutableOf(pidFolder, hidden);
    if (!executable.empty()) {
      found = SameTextAscii(executable, exeName) ||
              SameTextAscii(FileNameOf(executable), exeName);
    } else if (hidden && exeName.find('/') == std::string::npos) {
      // Processes of other users hide exe; their name is all we can see, and a whole path can
      // never be matched against a name.
      found = CommMatches(CommOf(pidFolder), wantedFileName);
    }
  }
  ::closedir(proc);
  return found;
}

}  // namespace korvel
