/*
 * Reads a regular file once, in blocks, and from each block updates an MD5 and a SHA-256 context
 * and, for a copy, writes the target. Both public functions open the source through OpenSource,
 * which also yields the mode, and pass the descriptors to Digest; ReadDigests passes -1 as the
 * target to leave out the copy. Descriptors and contexts are released by their owners on every
 * return path. The mode is filled in last, so the digests are a complete description only after a
 * true result.
 */
#include "publish/DigestingCopy.h"

#include <openssl/evp.h>

#include "common/StringUtils.h"
#include "platform/FileIo.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

constexpr std::size_t kBlockSize = 1 << 18;

struct TDigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TDigestContext = std::unique_ptr<EVP_MD_CTX, TDigestContextDeleter>;

class TDescriptor {
 public:
  explicit TDescriptor(int fd) : m_fd(fd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int Get() const { return m_fd; }
  void Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }
  // Closes now, so that a failed close (a delayed write error) is seen.
  bool Close() {
    // The member is cleared first, so the destructor cannot close the same number again after
    // another open has reused it.
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

// An empty result means failure, which no real digest can be mistaken for: 16 bytes give 32
// digits, 32 bytes give 64.
std::string Finish(EVP_MD_CTX* context, bool upperCase) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return std::string();
  return HexText(digest, length, upperCase);
}

// Reads errno, so call it directly after the call that failed, before anything can overwrite it.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Reads everything from `from`, feeding both digests and, when `to` is open, the copy.
bool Digest(int from, int to, const std::string& source, const std::string& target, TFileDigests& digests,
            std::string& error) {
  TDigestContext md5(EVP_MD_CTX_new());
  TDigestContext sha256(EVP_MD_CTX_new());
  if (!md5 || !sha256 || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestInit_ex(sha256.get(), EVP_sha256(), nullptr) != 1) {
    error = "Cannot compute digests";
    return false;
  }
  std::vector<unsigned char> buffer(kBlockSize);
  std::uintmax_t size = 0;
  for (;;) {
    // A read may return less than a block, so only the bytes it got are used; an interrupted one
    // is repeated, and 0 marks the end. An empty file gives the digests of no bytes and size 0.
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error = Failure("Cannot read", source);
      return false;
    }
    if (got == 0) break;
    const auto length = static_cast<std::size_t>(got);
    if (EVP_DigestUpdate(md5.get(), buffer.data(), length) != 1 ||
        EVP_DigestUpdate(sha256.get(), buffer.data(), length) != 1) {
      error = "Cannot compute digests";
      return false;
    }
    if (to >= 0 &&
        !WriteAll(to, std::string_view(reinterpret_cast<const char*>(buffer.data()), length))) {
      error = Failure("Cannot write", target);
      return false;
    }
    size += length;
  }
  digests.MD5 = Finish(md5.get(), true);
  digests.SHA256 = Finish(sha256.get(), false);
  digests.Size = size;
  if (digests.MD5.empty() || digests.SHA256.empty()) {
    error = "Cannot compute digests";
    return false;
  }
  return true;
}

// Opens a regular file for reading; false with a message for anything else.
bool OpenSource(const std::string& path, TDescriptor& fd, mode_t& mode, std::string& error) {
  // O_NONBLOCK: a FIFO given as a file must fail the regular-file test, not hang the tool.
  fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // Testing the open descriptor rather than the path means the type and mode belong to the very
  // file that is read.
  struct stat status {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0) {
    error = Failure("Cannot read", path);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "Not a regular file: " + path;
    return false;
  }
  ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // Drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
  mode = status.st_mode & 0777;
  return true;
}

}  // namespace

bool CopyWithDigests(const std::string& source, const std::string& target, TFileDigests& digests,
                     std::string& error) {
  TDescriptor from(-1);
  mode_t mode = 0;
  if (!OpenSource(source, from, mode, error)) return false;
  // O_NOFOLLOW refuses a target whose last component is a symbolic link. A later failure leaves a
  // partial target behind for the caller to remove.
  TDescriptor to(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
  // The umask must not decide what lands on workstations: the mode is listed as the source's.
  if (to.Get() < 0 || ::fchmod(to.Get(), mode) != 0) {
    error = Failure("Cannot create", target);
    return false;
  }
  if (!Digest(from.Get(), to.Get(), source, target, digests, error)) return false;
  if (!to.Close()) {
    error = Failure("Cannot write", target);
    return false;
  }
  digests.Mode = mode;
  return true;
}

bool ReadDigests(const std::string& path, TFileDigests& digests, std::string& error) {
  TDescriptor from(-1);
  mode_t mode = 0;
  if (!OpenSource(path, from, mode, error) || !Digest(from.Get(), -1, path, std::string(), digests, error)) {
    return false;
  }
  digests.Mode = mode;
  return true;
}

}  // namespace korvel
