// Whether an install or update can succeed, decided before anything is downloaded: every folder
// it changes can be written, and each file system it writes to has room for what it writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/TValidityCheck.h"
#include "transfer/TPackageFile.h"

namespace korvel {

// How the check learns about file systems; tests replace the answers (a test runs as root,
// who may write anywhere, on a disk with room).
struct TFileSystemProbe {
  // Bytes the effective user may still write on the file system that holds path (an existing
  // folder); nullopt when that cannot be found out.
  std::function<std::optional<std::uint64_t>(const std::string& path)> FreeBytes;
  // 0 when the effective user may create, rename and delete entries in folder (an existing
  // folder), else the errno that says why not.
  std::function<int(const std::string& folder)> FolderWriteError;

  // The answers of this system: statvfs and euidaccess.
  static TFileSystemProbe System();
};

struct TPreflightRequest {
  const TValidityCheck* NewList = nullptr;  // the version to reach
  // The list the installation was made from, when the client kept one: files it lists with the
  // same digest and size are taken as unchanged without reading them.
  const TValidityCheck* InstalledList = nullptr;
  std::string RootPath;      // installation folder, trailing '/'; may not exist yet
  std::string RollBackPath;  // roll-back folder, trailing '/'
  std::string CachePath;     // package cache, trailing '/'
  const std::vector<TPackageFile>* Downloads = nullptr;  // packages still to fetch
};

// The text that refuses the operation, or "" when it may go ahead. Counts, per file system, the
// listed size of every file that is new or changes (written beside its target before the
// rename), the roll-back copy of every file it replaces where that copy cannot be a second name
// of the same file, and the packages still to fetch into the cache. A free-space figure the
// probe cannot give lets the operation go ahead: the copy reports the failure, and rolls back.
std::string CheckRoomAndRights(const TPreflightRequest& request, const TFileSystemProbe& probe);

// The folder itself when it exists, else its nearest existing parent ("/" at the latest).
std::string NearestExistingFolder(const std::string& folder);

}  // namespace korvel
