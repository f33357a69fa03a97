// Moving the download cache to a new repository folder without ever losing it: everything is
// copied first, and the old cache is cleared only when every entry arrived.
#pragma once

#include <functional>
#include <string>

namespace korvel {

enum class TCacheMoveOutcome {
  Moved,          // every entry copied, the old cache handed to the clear callback
  NothingToMove,  // the old cache does not exist
  Refused,        // one folder lies inside the other; nothing was copied
  CopyFailed      // FailedPath could not be copied; the old cache is untouched
};

struct TCacheMoveResult {
  TCacheMoveOutcome Outcome = TCacheMoveOutcome::NothingToMove;
  // The entry of the old cache that could not be copied (CopyFailed only).
  std::string FailedPath;
};

// Copies the tree of oldCache into newCache (replacing files of the same name), then calls
// clearCache (when set) with oldCache. Files this call created are removed again when a copy
// fails, so a failed move leaves both folders as they were (apart from created folders).
TCacheMoveResult MoveCache(const std::string& oldCache, const std::string& newCache,
                           const std::function<void(const std::string&)>& clearCache);

// Whether one folder is the other or lies inside it, after resolving links and "..".
bool CacheFoldersOverlap(const std::string& first, const std::string& second);

// Whether two folder names denote the same cache: equal ignoring letter case and a trailing
// separator, or the same folder on disk.
bool SameCacheFolder(const std::string& first, const std::string& second);

}  // namespace korvel
