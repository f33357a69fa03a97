/*
 * Deletes, copies, compares and classifies files with direct POSIX calls, reporting failure
 * through the result rather than an error text. The copy is the involved part: it fills a
 * temporary file in the target's own folder, gives it its mode and times, syncs and closes it, and
 * only then renames it to the target. The helpers above it choose the temporary name and do the
 * rename that refuses an existing target. The generator for random names is kept per thread, so no
 * lock is needed.
 */
#include "common/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/StringUtils.h"
#include "platform/FileIo.h"
#include "platform/TFileDescriptor.h"

namespace korvel {

namespace {

std::string RandomSuffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  // Subtracting 1 leaves out the terminating null, so the index runs from 0 to 35.
  for (int i = 0; i < 8; ++i) suffix += kDigits[generator() % (sizeof kDigits - 1)];
  return suffix;
}

// A new, exclusively created file beside target ("<folder>/.<name>.<random>.tmp").
int CreateTemporarySibling(const std::string& target, mode_t mode, std::string& temporaryPath) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporaryPath = folder + "." + name + "." + RandomSuffix() + ".tmp";
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Only a name already taken is worth another try; other errors, such as a missing folder,
    // would repeat. After 16 taken names the caller gets -1.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Moves temporary to target without ever replacing an existing target.
bool RenameNoReplace(const std::string& temporary, const std::string& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call;
  // other errors, EEXIST among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link also refuses an existing name.
  if (::link(temporary.c_str(), target.c_str()) != 0) return false;
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace

bool DeleteFileGuarded(const std::string& path) {
  // Runs before the file is looked at, so even a missing .puf path throws.
  if (UpperAscii(ExtractFileExt(path)) == ".PUF") throw std::runtime_error("Deleting puffer");
  struct stat info {};
  // Folders are not files: removing them is the folder helpers' business.
  if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool CopyFileTo(const std::string& source, const std::string& target, bool failIfExists) {
  TFileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.Get() < 0) return false;
  struct stat sourceInfo {};
  if (::fstat(input.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return false;

  struct stat targetInfo {};
  const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;
  // Saves copying in vain; a target that appears after this check is still caught by
  // RenameNoReplace.
  if (targetExists && (failIfExists || S_ISDIR(targetInfo.st_mode))) return false;
  // A new file is created with the source's bits and the kernel applies the umask (reading
  // the umask would mean setting it, which races with other threads creating files).
  std::string temporary;
  // A replacement starts as 0600, so that nobody else can open it before it receives the old
  // target's mode below.
  TFileDescriptor output(
      CreateTemporarySibling(target, targetExists ? 0600 : (sourceInfo.st_mode & 0777), temporary));
  if (output.Get() < 0) return false;

  const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  // The times are set after the data, because writing would change the modification time again,
  // and fsync comes last so that the rename never publishes unsynced content.
  bool ok = CopyFileData(input.Get(), output.Get()) &&
            (!targetExists || ::fchmod(output.Get(), targetInfo.st_mode & 07777) == 0) &&
            ::futimens(output.Get(), times) == 0 && ::fsync(output.Get()) == 0;
  // Close stands first so that it runs even after a failure; its own failure also stops the
  // rename.
  ok = output.Close() && ok;
  if (ok) {
    ok = failIfExists ? RenameNoReplace(temporary, target)
                      : ::rename(temporary.c_str(), target.c_str()) == 0;
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

std::string ReadEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::string GetShortPath(const std::string&) { return std::string(); }

bool LooksLikeProgram(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[4] = {};
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // \x7f.
  if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  return got >= 2 && head[0] == '#' && head[1] == '!';
}

bool SameFileContent(const std::string& left, const std::string& right) {
  const TFileDescriptor a(::open(left.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const TFileDescriptor b(::open(right.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat infoA {};
  struct stat infoB {};
  if (a.Get() < 0 || b.Get() < 0 || ::fstat(a.Get(), &infoA) != 0 ||
      ::fstat(b.Get(), &infoB) != 0 || !S_ISREG(infoA.st_mode) || !S_ISREG(infoB.st_mode) ||
      infoA.st_size != infoB.st_size) {
    return false;
  }
  constexpr std::size_t kBlock = 65536;
  std::vector<char> bufferA(kBlock);
  std::vector<char> bufferB(kBlock);
  // Files of 100000 bytes are compared as 65536, then 34464 bytes, and the next read returns 0,
  // which means equal. Two empty files get there at once. The second file must deliver exactly as
  // many bytes as the first, so a short read counts as a difference.
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(a.Get(), bufferA.data(), kBlock, offset);
    if (got == 0) return true;
    if (got < 0 || ::pread(b.Get(), bufferB.data(), static_cast<std::size_t>(got), offset) != got ||
        std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    offset += got;
  }
}

}  // namespace korvel
