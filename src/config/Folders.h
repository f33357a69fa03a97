// The client's folders, and deleting and creating folder trees. Every folder returned ends
// with '/' unless it is empty.
#pragma once

#include <string>

namespace korvel {

// <user data root>Korvel/Connect/, created when missing. Empty when the root is unknown, or
// (after the warning "Cannot create user data folder.") when it cannot be created.
std::string GetUserDataFolder();

// <private temporary folder>Korvel/Connect/, created when missing; empty, after the same
// warning, when it cannot be had.
std::string GetTempDataFolder();

// <shared cache root>Connect/Cache/ (passed through TrustedCacheFolder), created when missing;
// empty after the warning "Could not create repository directory." when it cannot be had. The
// default repository.
std::string GetSharedCacheFolder();

// folder itself, unless it lies in the shared cache location and that location or a folder
// below it down to folder is not trusted (IsTrustedFolderChain): then the same place below the
// per-user cache, with a warning (once per run) and a log line. "" when no per-user cache is known.
std::string TrustedCacheFolder(const std::string& folder);

// The user's documents folder; empty after the warning "Could not find user personal data
// folder." when it does not exist.
std::string GetPersonalFolder();

// Deletes everything below folder, deepest entries first. After the first failed deletion
// nothing more is deleted. True when every deletion succeeded. A .PUF file inside makes the
// file deletion throw, and the error travels to the caller. Links are removed, never entered,
// also when folder itself is one.
bool DeleteDirectoryTree(const std::string& folder);

// Creates folder with its parents, retrying every 50 ms (101 attempts in all) while something
// else may still hold a part of the path. True when the folder exists afterwards.
bool ForceDirectoriesRetry(const std::string& folder);

}  // namespace korvel
