#include "engine/DigestContexts.h"

#include "common/StringUtils.h"
#include "platform/FileIo.h"

namespace korvel {
namespace {

constexpr std::size_t kBlockSize = 16384;

// Fetched once: an implicit fetch on every initialisation costs more than hashing a small file.
const EVP_MD* Fetched(const char* name, const EVP_MD* builtIn) {
  const EVP_MD* fetched = EVP_MD_fetch(nullptr, name, nullptr);
  return fetched != nullptr ? fetched : builtIn;
}

// Ready for a new digest; null when the context is missing or cannot start.
EVP_MD_CTX* Started(EVP_MD_CTX* context, const EVP_MD* algorithm) {
  if (context == nullptr || EVP_DigestInit_ex(context, algorithm, nullptr) != 1) return nullptr;
  return context;
}

}  // namespace

const EVP_MD* Md5Algorithm() {
  static const EVP_MD* const algorithm = Fetched("MD5", EVP_md5());
  return algorithm;
}

const EVP_MD* Sha256Algorithm() {
  static const EVP_MD* const algorithm = Fetched("SHA256", EVP_sha256());
  return algorithm;
}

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

bool FeedDescriptor(int fd, EVP_MD_CTX* md5, EVP_MD_CTX* sha256) {
  unsigned char buffer[kBlockSize];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ReadAt(fd, buffer, sizeof buffer, offset);
    if (got <= 0) return got == 0;
    offset += got;
    const auto size = static_cast<std::size_t>(got);
    if (EVP_DigestUpdate(md5, buffer, size) != 1) return false;
    if (sha256 != nullptr && EVP_DigestUpdate(sha256, buffer, size) != 1) return false;
    // Only regular files come here, and those read short only at their end: a small file is
    // then hashed with one read instead of two.
    if (size < sizeof buffer) return true;
  }
}

}  // namespace korvel
