/*
 * Hashes files, open descriptors and memory blocks, and compares the results with digests from a
 * list. Paths are first opened as regular files, then the descriptors go to DigestDescriptor or,
 * for many at once, DigestDescriptors. The errno left by a failed open steers what follows:
 * nothing there, or there but not openable. The MD5 functions answer the second case by hashing a
 * temporary copy, one at a time under a process-wide mutex, while PresentFileHasDigests simply
 * answers false.
 */
#include "engine/HashCalculator.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileUtils.h"
#include "common/StringUtils.h"
#include "config/ProcessUtils.h"
#include "engine/DescriptorDigests.h"
#include "engine/DigestContexts.h"
#include "platform/FileIo.h"

namespace korvel {
namespace {

constexpr off_t kSequentialHintBytes = 128 * 1024;
constexpr const char* kHashCopySuffix = "$kvlhashtemp$";

// Opens a regular file for reading; -1 for anything else, so a folder or a device is never
// mistaken for an empty file and a pipe never blocks the worker.
int OpenRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // Set after close, which may itself change errno. Callers read errno to tell a missing path
    // from an unusable one, and EINVAL puts a folder or device in the second group.
    errno = EINVAL;
    return -1;
  }
  // Worth a call only for files the kernel's own read-ahead would not take in one go.
  if (info.st_size > kSequentialHintBytes) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}


// Copies of unreadable files share one name per file name; two workers of this process must
// not delete each other's copy while it is being read.
std::mutex g_hashCopyMutex;

std::string HashThroughCopy(const std::string& path) {
  const std::string folder = GetTempFolder();
  const std::string name = FileNameOf(path);
  if (folder.empty() || name.empty()) return std::string();
  // Folder and name are joined without a separator, so the temporary folder has to come with its
  // trailing slash.
  const std::string copy = folder + name + kHashCopySuffix;
  std::lock_guard<std::mutex> lock(g_hashCopyMutex);
  if (!CopyFileTo(path, copy, false)) return std::string();
  std::string digest;
  const int fd = OpenRegularFile(copy);
  if (fd >= 0) {
    digest = GetDescriptorMD5(fd);
    ::close(fd);
  }
  DeleteFileGuarded(copy);
  return digest;
}

}  // namespace

std::string GetDescriptorMD5(int fd) { return DigestDescriptor({fd, false}).Md5; }

bool DescriptorHasDigests(int fd, const std::string& md5, const std::string& sha256) {
  return HasDigests(DigestDescriptor({fd, !sha256.empty()}), md5, sha256);
}

bool HasDigests(const TDigestResult& found, const std::string& md5, const std::string& sha256) {
  if (sha256.empty()) return SameDigest(found.Md5, md5);
  return found.Read && SameDigest(found.Md5, md5) && SameDigest(found.Sha256, sha256);
}

std::optional<bool> PresentFileHasDigests(const std::string& path, const std::string& md5,
                                          const std::string& sha256) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there either.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return false;
  }
  const bool same = DescriptorHasDigests(fd, md5, sha256);
  ::close(fd);
  return same;
}

std::optional<std::string> GetPresentFileMD5(const std::string& path) {
  return GetPresentFilesMD5({path}).front();
}

std::vector<std::optional<std::string>> GetPresentFilesMD5(const std::vector<std::string>& paths) {
  std::vector<std::optional<std::string>> digests(paths.size());
  std::vector<TDigestRequest> requests;
  // opened[k] is the index in paths that requests[k] came from. With three paths of which the
  // second is missing, opened is {0, 2}: results[1] goes to digests[2], and digests[1] stays
  // nullopt.
  std::vector<std::size_t> opened;
  requests.reserve(paths.size());
  opened.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const int fd = OpenRegularFile(paths[i]);
    if (fd >= 0) {
      requests.push_back({fd, false});
      opened.push_back(i);
    } else if (errno != ENOENT && errno != ENOTDIR) {
      // A failed copy yields an empty string, which is still a value: present but unreadable stays
      // distinct from nullopt.
      digests[i] = HashThroughCopy(paths[i]);
    }
  }
  // Every descriptor stays open until the whole batch is done, so a call holds as many descriptors
  // as it has openable paths.
  const std::vector<TDigestResult> results = DigestDescriptors(requests);
  for (std::size_t k = 0; k < opened.size(); ++k) {
    ::close(requests[k].Fd);
    digests[opened[k]] = results[k].Md5;
  }
  return digests;
}

std::string GetFileMD5(const std::string& path) {
  const int fd = OpenRegularFile(path);
  // Unlike the GetPresent functions, this one does not look at errno: every failed open leads to
  // the copy attempt.
  if (fd < 0) return HashThroughCopy(path);
  std::string digest = GetDescriptorMD5(fd);
  ::close(fd);
  return digest;
}

std::string GetBufferMD5(const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest, &length, Md5Algorithm(), nullptr) != 1) return std::string();
  return HexText(digest, length, true);
}

bool SameDigest(const std::string& left, const std::string& right) {
  return SameTextAscii(TrimBlanks(left), TrimBlanks(right));
}

}  // namespace korvel
