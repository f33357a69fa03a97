#include "app/CacheMover.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "common/FileUtils.h"
#include "common/PathWalker.h"
#include "config/TextCompare.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

// The folder as it really is on disk (links and ".." resolved, no trailing separator), so
// that two spellings of one place compare equal.
fs::path ResolvedFolder(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(folder), error);
  if (error) path = fs::path(folder);
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) resolved = path.lexically_normal();
  std::string text = resolved.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto innerPart = inner.begin();
  for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart, ++innerPart) {
    if (innerPart == inner.end() || *innerPart != *outerPart) return false;
  }
  return true;
}

std::string WithoutTrailingSeparator(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Copies one entry of the old cache; records every file it creates in created.
bool CopyEntry(const TPWResult& entry, const std::string& newCache, std::vector<fs::path>& created) {
  std::error_code error;
  const fs::path target = fs::path(newCache) / entry.RelativeName();
  if (entry.IsDirectory()) {
    // Walking skips a folder it cannot read; such a folder would otherwise be lost silently.
    if (::access(entry.Name().c_str(), R_OK | X_OK) != 0) return false;
    fs::create_directories(target, error);
    return !error && fs::is_directory(target, error);
  }
  fs::create_directories(target.parent_path(), error);
  if (error) return false;
  const bool existed = fs::exists(fs::symlink_status(target, error));
  const fs::file_status status = fs::symlink_status(entry.Name(), error);
  bool copied = false;
  if (fs::is_symlink(status)) {
    // A link is carried over as the link, never as whatever it points at.
    if (existed && !fs::is_directory(fs::symlink_status(target, error))) fs::remove(target, error);
    error.clear();
    fs::copy_symlink(entry.Name(), target, error);
    copied = !error;
  } else if (fs::is_regular_file(status)) {
    copied = CopyFileTo(entry.Name(), target.string(), false);
  } else {
    // Devices, pipes and sockets are no cache content; they are not carried over.
    return true;
  }
  if (copied && !existed) created.push_back(target);
  return copied;
}

}  // namespace

bool CacheFoldersOverlap(const std::string& first, const std::string& second) {
  const fs::path a = ResolvedFolder(first);
  const fs::path b = ResolvedFolder(second);
  return IsWithin(a, b) || IsWithin(b, a);
}

bool SameCacheFolder(const std::string& first, const std::string& second) {
  if (FoldCase(WithoutTrailingSeparator(first)) == FoldCase(WithoutTrailingSeparator(second))) {
    return true;
  }
  std::error_code error;
  return fs::equivalent(first, second, error) && !error;
}

TCacheMoveResult MoveCache(const std::string& oldCache, const std::string& newCache,
                           const std::function<void(const std::string&)>& clearCache) {
  TCacheMoveResult result;
  std::error_code error;
  if (!fs::is_directory(oldCache, error)) return result;
  if (CacheFoldersOverlap(oldCache, newCache)) {
    result.Outcome = TCacheMoveOutcome::Refused;
    return result;
  }
  std::vector<fs::path> created;
  TPathWalker walker(oldCache, TPWOptions(pwoPreserveCase));
  while (walker.Next()) {
    if (CopyEntry(walker.Current(), newCache, created)) continue;
    result.Outcome = TCacheMoveOutcome::CopyFailed;
    result.FailedPath = walker.Current().Name();
    for (const fs::path& file : created) fs::remove(file, error);
    return result;
  }
  result.Outcome = TCacheMoveOutcome::Moved;
  if (clearCache) clearCache(oldCache);
  return result;
}

}  // namespace korvel
