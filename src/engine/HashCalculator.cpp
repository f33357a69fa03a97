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
constexpr const char* kHashCopySuffix = "$kvlhashtemp$";

struct TDigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TDigestContext = std::unique_ptr<EVP_MD_CTX, TDigestContextDeleter>;

// Fetched once: an implicit fetch on every initialisation costs more than hashing a small file.
const EVP_MD* Md5Algorithm() {
  static const EVP_MD* const algorithm = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched != nullptr ? fetched : EVP_md5();
  }();
  return algorithm;
}

std::string HexDigest(const unsigned char* bytes, unsigned int length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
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
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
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
  // One context per thread, reset for every file, instead of an allocation per file.
  thread_local TDigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), Md5Algorithm(), nullptr) != 1) return std::string();
  unsigned char buffer[kBlockSize];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::string();
    }
    if (got == 0) break;
    offset += got;
    if (EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got)) != 1) {
      return std::string();
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::string();
  return HexDigest(digest, length);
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
  return HexDigest(digest, length);
}

bool SameDigest(const std::string& left, const std::string& right) {
  return SameTextAscii(TrimBlanks(left), TrimBlanks(right));
}

}  // namespace korvel
