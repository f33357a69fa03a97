// The files a download streams into before it is complete (".korvel-<16 hex digits>.part"
// beside its target), and the removal of those a crashed or killed transfer left behind.
#pragma once

#include <string>

namespace korvel {

// Whether name is exactly the name of one of our part files.
bool IsPartFileName(const std::string& name);

// Creates a new part file beside target, exclusively, and holds an exclusive flock on it for as
// long as the descriptor stays open: that lock is what tells a live transfer's file from a
// stale one. Returns the descriptor (-1 on failure, errno set) and the file's path.
int CreatePartFile(const std::string& target, std::string& partPath);

// Removes the part files in folder (not below it) that are ours, older than this process and
// not locked: left by a transfer that ended without cleaning up; and resumable part files (with
// their validators) too old to be resumed. A part file another live transfer writes, of this
// process or another, is never touched. Returns how many were removed.
int RemoveStalePartFiles(const std::string& folder);

}  // namespace korvel
