#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileIo.h"
#include "platform/KnownFolders.h"

namespace korvel {

namespace {

// Another user must not be able to pre-create or replace our lock and socket files, so only a
// folder that is ours alone will do.
bool IsOwnPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::string SafeFileName(const std::string& name) {
  std::string result = name;
  for (char& c : result) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  if (result.empty() || result == "." || result == "..") result = "_" + result;
  return result;
}

}  // namespace

std::string InstanceRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder = runtime;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (IsOwnPrivateFolder(folder)) return WithTrailingSlash(folder);
  }
  return PrivateTempFolder();
}

std::string InstanceRuntimePath(const std::string& name, const std::string& suffix) {
  const std::string folder = InstanceRuntimeFolder();
  if (folder.empty()) return "";
  return folder + SafeFileName(name) + suffix;
}

TInstanceLock::TInstanceLock(std::string name) : m_name(std::move(name)) {}

TInstanceLock::~TInstanceLock() { Release(); }

bool TInstanceLock::TryAcquire() {
  if (m_fd >= 0) return true;
  const std::string path = InstanceRuntimePath(m_name, ".lock");
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // flock belongs to the open file description, so a second open in this same process
  // conflicts as well; that keeps in-process checks honest.
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

void TInstanceLock::Release() {
  if (m_fd < 0) return;
  // The file stays: removing it would let a third process lock a new file while a second
  // one still waits on the old one.
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
}

bool IsInstanceLockTaken(const std::string& name) {
  const std::string path = InstanceRuntimePath(name, ".lock");
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return taken;
}

}  // namespace korvel
