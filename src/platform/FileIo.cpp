/*
 * Wraps the POSIX calls for reading, copying, replacing and flushing files, along with a few
 * helpers for paths. Calls that a signal can interrupt are repeated in the read, write and copy
 * loops, and failures come back as return values, not exceptions. Replacing goes through a
 * temporary file and a rename, so a reader finds either the old content or the new. Copying tries
 * the cheapest way first and falls back step by step to plain reads and writes.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <system_error>

namespace korvel {

// write may take fewer bytes than it was given, so the loop goes on from the first unwritten byte.
// After a failure part of the content may already be in the file.
bool WriteAll(int fd, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t written = ::write(fd, content.data() + done, content.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// Leaves the descriptor's own position alone. The result can be shorter than size, and 0 means the
// end of the file.
ssize_t ReadAt(int fd, void* into, size_t size, off_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, into, size, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// stat follows links, so a link to a regular file counts here, unlike in IsRegularFileNotLink.
bool RegularFileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsRegularFileNotLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Reads from the given offset but writes at the target's current position, so the caller must have
// both at matching places.
bool CopyByReading(int from, int to, off_t offset) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ReadAt(from, buffer, sizeof buffer, offset);
    if (got <= 0) return got == 0;
    offset += got;
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(to, buffer + written, static_cast<size_t>(got - written));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += put;
    }
  }
}

// Errors that only mean "not this way here": another way of copying may still work.
bool CopyMethodUnsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL ||
         error == EBADF || error == ETXTBSY || error == EPERM;
}

}  // namespace

// Writes from the target's current position and does not truncate it.
bool CopyFileData(int from, int to) {
  struct stat info {};
  if (::fstat(from, &info) != 0) return false;
  // A fresh, empty target can share the source's extents: no data is copied at all.
  struct stat target {};
  if (::fstat(to, &target) == 0 && target.st_size == 0 && ::ioctl(to, FICLONE, from) == 0) {
    // Cloning does not move the write position; this puts it at the end, where an ordinary copy
    // would have left it.
    return ::lseek(to, 0, SEEK_END) >= 0;
  }
  off_t offset = 0;
  while (offset < info.st_size) {
    // The call advances offset itself, and the null argument makes it advance the target's
    // position too. If it copies 4 MB and then reports an unsupported method, CopyByReading
    // continues at 4 MB on both sides.
    const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr,
                                             static_cast<size_t>(info.st_size - offset), 0);
    if (copied > 0) continue;
    if (copied == 0) break;  // the source shrank under us: the rest is read below
    if (errno == EINTR) continue;
    if (!CopyMethodUnsupported(errno)) return false;
    break;
  }
  // Whatever copy_file_range could not take (or bytes appended since fstat) is read normally.
  return CopyByReading(from, to, offset);
}

// Flushes the whole file system that holds path, not just that file, so one call can cover many
// files written before.
bool SyncFileSystemOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

bool SyncFolder(const std::string& folder) {
  // An empty folder means the current one, which fits FolderOf's result for a bare file name.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  // O_NONBLOCK: a FIFO planted under the name must not hang us; it fails the regular-file test.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      // Drops what was read so far, so a failed call leaves the content empty and not cut short.
      content.clear();
      return false;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

namespace {

// The temporary file lies beside the target because rename cannot cross file systems. If a step
// fails, it is removed and the old file stays as it was.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode, bool flush) {
  std::string temporary = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp creates the file with mode 0600, and fchmod sets the wanted mode exactly, without the
  // umask. The flush must precede the rename, or a crash could leave the new name with incomplete
  // content.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, content) && (!flush || ::fsync(fd) == 0);
  // close stands first so that it runs after a failure too; its own error, which can report a late
  // write failure, also counts.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode) {
  return ReplaceFile(path, content, mode, true);
}

// Other processes still see a complete file, but after a system crash the content may be lost.
bool ReplaceFileUnflushed(const std::string& path, const std::string& content, mode_t mode) {
  return ReplaceFile(path, content, mode, false);
}

// Creates each level in turn: "/a/b/" tries "/a", "/a/b" and then "/a/b/", which already exists.
// Existing folders keep their mode; for new ones the umask applies.
bool MakeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty()) return false;
  std::string partial;
  size_t position = 0;
  while (position != std::string::npos) {
    size_t next = folder.find('/', position + 1);
    partial = folder.substr(0, next);
    position = next;
    if (partial.empty() || partial == "/") continue;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also reported when a plain file has the name, so the final path is checked to be a
  // folder.
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Keeps the slash, so folder and file name join back into the path: "/a/b.txt" gives "/a/" and
// "b.txt", while "b.txt" gives an empty folder.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithTrailingSlash(const std::string& folder) {
  // An empty folder stays empty; adding a slash would turn a relative path into one from the root.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

std::string SystemErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace korvel
