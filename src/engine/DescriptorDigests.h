// The digests of many open files at once: every file is read once, its MD5 computed in one of
// sixteen vector lanes beside fifteen other files where the processor allows it, and its
// SHA-256 from the same bytes when asked for.
#pragma once

#include <string>
#include <vector>

namespace korvel {

struct TDigestRequest {
  int Fd = -1;  // an open regular file, read from offset 0 whatever its position
  bool WithSha256 = false;
};

struct TDigestResult {
  bool Read = false;   // false when a read failed: the digests are then empty
  std::string Md5;     // 32 upper-case hexadecimal digits
  std::string Sha256;  // 64 upper-case hexadecimal digits, when asked for
};

// The digests of one file, read on its own.
TDigestResult DigestDescriptor(const TDigestRequest& request);

// One result per request, in the same order. Like a file read on its own, a regular file that
// reads short is taken to end there.
std::vector<TDigestResult> DigestDescriptors(const std::vector<TDigestRequest>& requests);

}  // namespace korvel
