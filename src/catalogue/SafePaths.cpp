/*
 * Checks and normalises paths and digests by their text alone, without looking at the disk.
 * AllEntriesSafe applies the single checks to a whole validity list and fails on the first bad
 * entry.
 */
#include "catalogue/SafePaths.h"

#include "catalogue/TValidityCheck.h"
#include "config/TextCompare.h"

#include <algorithm>
#include <cctype>

namespace korvel {

std::string NormaliseSeparators(const std::string& path) {
  std::string result = path;
  NormaliseSeparatorsInPlace(result);
  return result;
}

void NormaliseSeparatorsInPlace(std::string& path) {
  std::replace(path.begin(), path.end(), '\\', '/');
}

std::string ServerFolderOf(const std::string& serverLocation) {
  if (serverLocation.empty()) return serverLocation;
  const char last = serverLocation.back();
  // "apps/v2" becomes "apps/v2/", while "apps\" is returned as it is.
  return (last == '/' || last == '\\') ? serverLocation : serverLocation + '/';
}

bool IsSafeRelativeFolder(const std::string& installPath) {
  // Either separator counts: the lists come from both kinds of system.
  const std::string_view path = installPath;
  if (path.find('\0') != std::string_view::npos) return false;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
  // The cast matters: isalpha is undefined for negative values, which char can have for non-ASCII
  // bytes.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return false;
  }
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further separator the end of the path closes the last component. For "a/../b" the
    // components are "a" and then "..", which is refused; "a..b" passes, as only a whole component
    // counts.
    const size_t slash = std::min(path.find_first_of("/\\", start), path.size());
    if (path.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool IsSafeFileName(const std::string& fileName) {
  if (fileName.empty() || fileName == "." || fileName == "..") return false;
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return fileName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

namespace {

// Trims only for the check: the caller's string keeps its white space, so code that compares
// digests must allow for it.
bool IsHexDigits(const std::string& digest, std::size_t length) {
  const std::string_view trimmed = TrimTextView(digest);
  return trimmed.size() == length && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

}  // namespace

bool IsWellFormedMD5(const std::string& digest) { return IsHexDigits(digest, 32); }

bool IsWellFormedSHA256(const std::string& digest) { return IsHexDigits(digest, 64); }

// An empty list passes. A SHA256 of white space alone does not count as absent and fails.
bool AllEntriesSafe(const TValidityCheck& list) {
  return std::all_of(list.ValidityData.begin(), list.ValidityData.end(), [](const auto& entry) {
    return IsSafeRelativeFolder(entry->InstallPath) && IsSafeRelativeFolder(entry->ServerPath) &&
           IsSafeFileName(entry->FileName) && IsWellFormedMD5(entry->MD5) &&
           (entry->SHA256.empty() || IsWellFormedSHA256(entry->SHA256));
  });
}

}  // namespace korvel
