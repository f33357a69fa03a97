#include "engine/HashCalculator.h"

#include <openssl/evp.h>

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
#include "platform/FileIo.h"

namespace korvel {
namespace {

constexpr std::size_t kBlockSize = 16384;
constexpr off_t kSequentialHintBytes = 128 * 1024;
constexpr const char* kHashCopySuffix = "$kvlhashtemp$";

struct TDigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TDigestContext = std::unique_ptr<EVP_MD_CTX, TDigestContextDeleter>;

// Fetched once: an implicit fetch on every initialisation costs more than hashing a small file.
const EVP_MD* Fetched(const char* name, const EVP_MD* builtIn) {
  const EVP_MD* fetched = EVP_MD_fetch(nullptr, name, nullptr);
  return fetched != nullptr ? fetched : builtIn;
}

const EVP_MD* Md5Algorithm() {
  static const EVP_MD* const algorithm = Fetched("MD5", EVP_md5());
  return algorithm;
}

const EVP_MD* Sha256Algorithm() {
  static const EVP_MD* const algorithm = Fetched("SHA256", EVP_sha256());
  return algorithm;
}

// Ready for a new digest; null when the context is missing or cannot start.
EVP_MD_CTX* Started(EVP_MD_CTX* context, const EVP_MD* algorithm) {
  if (context == nullptr || EVP_DigestInit_ex(context, algorithm, nullptr) != 1) return nullptr;
  return context;
}

// One context per algorithm and thread, reset for every file, instead of an allocation per file.
EVP_MD_CTX* Md5Context() {
  thread_local TDigestContext context(EVP_MD_CTX_new());
  return Started(context.get(), Md5Algorithm());
}

EVP_MD_CTX* Sha256Context() {
  thread_local TDigestContext context(EVP_MD_CTX_new());
  return Started(context.get(), Sha256Algorithm());
}

std::string FinalHex(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return std::string();
  return HexText(digest, length, true);
}

// Feeds everything the open file holds, from offset 0, into md5 and (when not null) sha256 in
// one pass, so the stronger digest costs no second read. False when a read fails part-way.
bool DigestDescriptor(int fd, EVP_MD_CTX* md5, EVP_MD_CTX* sha256) {
  unsigned char buffer[kBlockSize];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    offset += got;
    const auto size = static_cast<std::size_t>(got);
    if (EVP_DigestUpdate(md5, buffer, size) != 1) return false;
    if (sha256 != nullptr && EVP_DigestUpdate(sha256, buffer, size) != 1) return false;
    // Only regular files come here, and those read short only at their end: a small file is
    // then hashed with one read instead of two.
    if (size < sizeof buffer) return true;
  }
}

// Opens a regular file for reading; -1 for anything else, so a folder or a device is never
// mistaken for an empty file and a pipe never blocks the worker.
int OpenRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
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

std::string GetDescriptorMD5(int fd) {
  EVP_MD_CTX* context = Md5Context();
  if (context == nullptr || !DigestDescriptor(fd, context, nullptr)) return std::string();
  return FinalHex(context);
}

bool DescriptorHasDigests(int fd, const std::string& md5, const std::string& sha256) {
  if (sha256.empty()) return SameDigest(GetDescriptorMD5(fd), md5);
  EVP_MD_CTX* md5Context = Md5Context();
  EVP_MD_CTX* sha256Context = Sha256Context();
  if (md5Context == nullptr || sha256Context == nullptr ||
      !DigestDescriptor(fd, md5Context, sha256Context)) {
    return false;
  }
  const std::string foundMd5 = FinalHex(md5Context);
  const std::string foundSha256 = FinalHex(sha256Context);
  return !foundMd5.empty() && !foundSha256.empty() && SameDigest(foundMd5, md5) &&
         SameDigest(foundSha256, sha256);
}

std::optional<bool> PresentFileHasDigests(const std::string& path, const std::string& md5,
                                          const std::string& sha256) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return false;
  }
  const bool same = DescriptorHasDigests(fd, md5, sha256);
  ::close(fd);
  return same;
}

std::optional<std::string> GetPresentFileMD5(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return HashThroughCopy(path);
  }
  std::string digest = GetDescriptorMD5(fd);
  ::close(fd);
  return digest;
}

std::string GetFileMD5(const std::string& path) {
  const int fd = OpenRegularFile(path);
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
