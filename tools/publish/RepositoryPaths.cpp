/*
 * Normalises separators before the path check, so that a form such as "..\x" is judged as the '/'
 * path it becomes, and returns the normalised text.
 */
#include "publish/RepositoryPaths.h"

#include "catalogue/SafePaths.h"

namespace korvel {

std::optional<std::string> VersionFolderInRepository(const std::string& serverLocation) {
  std::string folder = NormaliseSeparators(ServerFolderOf(serverLocation));
  if (!IsSafeRelativeFolder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::string> FileInRepository(const std::string& serverPath) {
  std::string path = NormaliseSeparators(serverPath);
  if (path.empty() || path.back() == '/' || !IsSafeRelativeFolder(path)) return std::nullopt;
  return path;
}

}  // namespace korvel
