// The library digests one file at a time is hashed with: per-thread contexts, reused for every
// file, and one read loop that feeds MD5 and SHA-256 from the same bytes.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace korvel {

struct TDigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TDigestContext = std::unique_ptr<EVP_MD_CTX, TDigestContextDeleter>;

const EVP_MD* Md5Algorithm();
const EVP_MD* Sha256Algorithm();

// This thread's context, started afresh for a new digest; null when it cannot start.
EVP_MD_CTX* Md5Context();
EVP_MD_CTX* Sha256Context();

// The finished digest in upper-case hexadecimal; empty when it cannot be finished.
std::string FinalHex(EVP_MD_CTX* context);

// Feeds everything the open file holds, from offset 0, into md5 and (when not null) sha256 in
// one pass, so the stronger digest costs no second read. False when a read fails part-way.
bool FeedDescriptor(int fd, EVP_MD_CTX* md5, EVP_MD_CTX* sha256);

}  // namespace korvel
