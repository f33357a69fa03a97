// The digests a file entry lists, taken in the one read that also copies the file when it is
// published.
#pragma once

#include <cstdint>
#include <string>

#include <sys/types.h>

namespace korvel {

struct TFileDigests {
  std::string MD5;     // 32 upper-case hexadecimal digits, as the validity lists have always written it
  std::string SHA256;  // 64 lower-case hexadecimal digits
  std::uintmax_t Size = 0;
  mode_t Mode = 0;     // permission bits of the source, given to the copy too
};

// Copies source to target (replaced when it exists) and describes the bytes written: both
// digests come from the one read that feeds the copy, so a version of many gigabytes is read
// once, and what is listed is exactly what was copied even if the source changes meanwhile.
// False with a message in error.
bool CopyWithDigests(const std::string& source, const std::string& target, TFileDigests& digests,
                     std::string& error);

// Describes the file at path as CopyWithDigests describes its copy. False with a message.
bool ReadDigests(const std::string& path, TFileDigests& digests, std::string& error);

}  // namespace korvel
