#include "transfer/PartFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/KnownFolders.h"
#include "transfer/TResumablePart.h"

namespace korvel {

namespace {

constexpr const char kPrefix[] = ".korvel-";
constexpr const char kSuffix[] = ".part";
constexpr std::size_t kDigits = 16;

// Taken when the program is loaded. A file of ours created before it cannot belong to a transfer
// of this process; one created after it may be ours and be between its creation and its lock.
const struct timespec kProcessStart = [] {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

bool OlderThanProcess(const struct stat& info) {
  const struct timespec& changed = info.st_mtim;
  return changed.tv_sec < kProcessStart.tv_sec ||
         (changed.tv_sec == kProcessStart.tv_sec && changed.tv_nsec < kProcessStart.tv_nsec);
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Deletes one candidate when it is a regular file of ours, old enough and nobody holds its lock.
// The name is unlinked only while we hold the lock and only if it still names the file we locked.
bool RemoveIfStale(int folderFd, const char* name, bool (*oldEnough)(const struct stat&)) {
  const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
      oldEnough(opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    removed = ::unlinkat(folderFd, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

bool IsPartFileName(const std::string& name) {
  constexpr std::size_t prefixLength = sizeof kPrefix - 1;
  constexpr std::size_t suffixLength = sizeof kSuffix - 1;
  if (name.size() != prefixLength + kDigits + suffixLength) return false;
  if (name.compare(0, prefixLength, kPrefix) != 0) return false;
  if (name.compare(prefixLength + kDigits, suffixLength, kSuffix) != 0) return false;
  for (std::size_t i = prefixLength; i < prefixLength + kDigits; ++i) {
    if (!IsLowerHex(name[i])) return false;
  }
  return true;
}

int CreatePartFile(const std::string& target, std::string& partPath) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string parent = std::filesystem::path(target).parent_path().string();
  const std::string folder = parent.empty() ? std::string(".") : parent;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%016llx%s", kPrefix, static_cast<unsigned long long>(random()), kSuffix);
    const int fd = CreateExclusiveFile(folder, name, partPath);
    if (fd < 0) {
      if (errno != EEXIST) return -1;
      continue;
    }
    // A sweep of another process took the lock in the instant before ours and is removing the
    // file: leave it that one and take another name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    // Downloads are ordinary files, readable like any other the user creates.
    ::fchmod(fd, 0644);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int RemoveStalePartFiles(const std::string& folder) {
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return 0;
  const int folderFd = ::dirfd(directory);
  int removed = 0;
  while (const struct dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (IsPartFileName(name) && RemoveIfStale(folderFd, name.c_str(), &OlderThanProcess)) ++removed;
    // A resumable part outlives its process on purpose, until it is too old to be resumed.
    if (IsResumablePartName(name) && RemoveIfStale(folderFd, name.c_str(), &TooOldToResume)) {
      ::unlinkat(folderFd, ResumableValidatorNameOf(name).c_str(), 0);
      ++removed;
    }
  }
  ::closedir(directory);
  return removed;
}

}  // namespace korvel
