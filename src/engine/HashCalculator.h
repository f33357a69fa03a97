// MD5 digests of files, as the validity lists write them, and the SHA-256 that lists may add.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/DescriptorDigests.h"

namespace korvel {

// Length of a digest text.
inline constexpr std::size_t kMD5TextLength = 32;

// The MD5 of the file's bytes as 32 upper-case hexadecimal digits, read in 16 KiB blocks; empty
// when the file cannot be read. A file that cannot be opened directly is hashed through a copy
// named <temporary folder><file name>$kvlhashtemp$, removed afterwards. Safe from any thread.
std::string GetFileMD5(const std::string& path);

// As GetFileMD5, but nullopt when nothing exists at the path: one look at the file instead of
// a check for its existence followed by the hashing.
std::optional<std::string> GetPresentFileMD5(const std::string& path);

// GetPresentFileMD5 for each of many files, which are read side by side: for a run of files
// that is several times faster than one after the other.
std::vector<std::optional<std::string>> GetPresentFilesMD5(const std::vector<std::string>& paths);

// The MD5 of everything an open regular file holds, read from offset 0 in 16 KiB blocks whatever
// its file position; empty when a read fails part-way.
std::string GetDescriptorMD5(int fd);

// True when everything the open regular file holds, read once from offset 0, has the MD5 md5 and,
// unless sha256 is empty, the SHA-256 sha256 (hexadecimal, either case). False when a read
// fails. Without sha256 it costs what GetDescriptorMD5 costs.
bool DescriptorHasDigests(int fd, const std::string& md5, const std::string& sha256);

// The same judgement of digests already found.
bool HasDigests(const TDigestResult& found, const std::string& md5, const std::string& sha256);

// As DescriptorHasDigests for the file at path; nullopt when nothing exists there, false when
// something else than a readable regular file does.
std::optional<bool> PresentFileHasDigests(const std::string& path, const std::string& md5,
                                          const std::string& sha256);

// The MD5 of a block of bytes, in the same form.
std::string GetBufferMD5(const void* data, std::size_t size);

// True when both digests, trimmed of blanks, are equal without regard to case.
bool SameDigest(const std::string& left, const std::string& right);

}  // namespace korvel
