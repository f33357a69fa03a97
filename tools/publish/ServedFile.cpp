/*
 * Prepares the new content in a neighbouring file, corrects its modification time there, and
 * renames it over the old one, removing the neighbour if a step fails.
 */
#include "publish/ServedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/FileIo.h"
#include "publish/TRepositorySigner.h"

namespace korvel {

bool ReplaceServedFile(const std::string& path, const std::string& content) {
  struct stat replaced {};
  if (::stat(path.c_str(), &replaced) != 0)
    return WriteFileAtomically(path, content, kServedFileMode);
  // Written beside the file first, so that its time is right before anyone can read it.
  const std::string next = path + ".next";
  struct stat written {};
  bool ok =
      WriteFileAtomically(next, content, kServedFileMode) && ::stat(next.c_str(), &written) == 0;
  // Whole seconds are compared: a file replaced at 100.2 by one written at 100.9 gets time 101,
  // and the access time stays untouched.
  if (ok && written.st_mtim.tv_sec <= replaced.st_mtim.tv_sec) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {replaced.st_mtim.tv_sec + 1, 0}};
    ok = ::utimensat(AT_FDCWD, next.c_str(), times, 0) == 0;
  }
  ok = ok && std::rename(next.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(next.c_str());
  return ok;
}

}  // namespace korvel
