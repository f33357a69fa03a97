// Per-user and shared folders, the private temporary folder and the running executable.
// Every folder returned ends with '/', or is "" when it cannot be determined.
#pragma once

#include <string>

namespace korvel {

// Per-user application data ("roaming" data): $XDG_DATA_HOME, else $HOME/.local/share.
std::string UserRoamingDataRoot();
// Per-user configuration: $XDG_CONFIG_HOME, else $HOME/.config.
std::string UserConfigRoot();
// Per-user cache: $XDG_CACHE_HOME, else $HOME/.cache.
std::string UserCacheRoot();
// Per-user state (logs and the like): $XDG_STATE_HOME, else $HOME/.local/state.
std::string UserStateRoot();
// Where the cache shared by all users lives, unchecked: "/var/cache/korvel/".
// Tests must never touch /var/cache: the environment variable KORVEL_TEST_SHARED_CACHE_ROOT (for
// programs started by end-to-end tests) or SetSharedCacheRootForTesting (in-process, wins) puts
// another folder in its place.
std::string SharedCacheLocation();
// The per-user stand-in for the shared cache: UserCacheRoot() + "Korvel/" ("" when unknown).
std::string PerUserCacheRoot();
// Cache shared by all users: SharedCacheLocation() when it exists (or can be created) and we may
// write to it, else PerUserCacheRoot(). The caller appends its own subfolders and judges them
// with IsTrustedFolderChain.
std::string SharedCacheRoot();
// True when root and every folder of the relative path below it, as far as they exist, are real
// folders (judged with lstat: a link is refused) owned by us or by root and writable by neither
// group nor others. A missing tail is fine: whoever creates it owns it.
bool IsTrustedFolderChain(const std::string& root, const std::string& below);
// Points the shared location at another folder; "" restores the default. Process-wide.
void SetSharedCacheRootForTesting(const std::string& folder);
// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else $HOME/Documents/.
// Not checked for existence.
std::string DocumentsFolder();
// ($TMPDIR or /tmp) + "korvel-<uid>/", created with mode 0700 when missing. Returned only when it
// is a real folder (not a link) owned by us without group/other permissions, because a shared
// /tmp lets other users plant or swap files; "" otherwise.
std::string PrivateTempFolder();
// Creates folder + name exclusively (never follows or reuses an existing entry), mode 0600.
// Returns the open read/write descriptor (close it yourself) and its path, or -1 when the name is
// not a plain file name or the file cannot be created.
int CreateExclusiveFile(const std::string& folder, const std::string& name, std::string& createdPath);
// Full path of the running program (/proc/self/exe); "" when unknown.
std::string ExecutablePath();
// Folder of the running program, with a trailing '/'; "" when unknown.
std::string ExecutableFolder();

}  // namespace korvel
