/*
 * Decides whether a runtime flag is on by asking the command line first and a marker file second,
 * and shows debug traces while a separate marker exists. The marker folder and the two start-time
 * flags are cached in globals, each group under its own mutex. InitRuntimeFlags holds the
 * start-flag lock while IsRuntimeFlagSet takes the folder lock through RuntimeFlagsFolder, so code
 * holding the folder lock must not ask for the start-time flags.
 */
#include "startup/HiddenSettings.h"

#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "common/FileUtils.h"
#include "common/MessageDialogs.h"
#include "common/ParametersParser.h"
#include "platform/KnownFolders.h"

namespace korvel {

namespace {

std::mutex g_flagsMutex;
std::optional<std::string> g_flagsFolder;
// The start-time flags have their own lock: reading them asks for the marker folder.
std::mutex g_startFlagsMutex;
std::optional<bool> g_internalUserAtStart;
std::optional<bool> g_betaUserAtStart;

// stat follows links, so a link to a file counts as a marker and a link to a folder does not; a
// path that cannot be examined counts as absent.
bool IsNonFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Only a folder of our own that nobody else may enter can hold the marker: there, another
// user cannot switch the traces on for us.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  // lstat sees a link as a link, so a linked folder is refused even when its destination would
  // pass.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 0777) == 0700;
}

}  // namespace

std::string RuntimeFlagsFolder() {
  std::lock_guard<std::mutex> lock(g_flagsMutex);
  if (!g_flagsFolder) {
    const std::string folder = ExecutableFolder();
    g_flagsFolder = (folder.empty() ? std::string("./") : folder) + "Toggles/";
  }
  return *g_flagsFolder;
}

void SetRuntimeFlagsFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_flagsMutex);
  if (folder.empty()) {
    g_flagsFolder.reset();
  } else {
    g_flagsFolder = folder.back() == '/' ? folder : folder + "/";
  }
}

bool IsRuntimeFlagSet(const std::string& name) {
  const TParametersParser& parser = TParametersParser::GetParser();
  // --NAME=0 turns a flag off even when its marker file exists, because the file is not looked at
  // once the key is given.
  if (parser.HasKey(name)) return parser.GetParamBoolValue(name, true);
  // Flag names are plain words; anything that could step out of the folder is no flag.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return false;
  }
  return IsNonFolder(RuntimeFlagsFolder() + name);
}

void InitRuntimeFlags() {
  RuntimeFlagsFolder();
  std::lock_guard<std::mutex> lock(g_startFlagsMutex);
  // A value already read is kept, so a marker file added later does not change it during this run.
  if (!g_internalUserAtStart) g_internalUserAtStart = IsRuntimeFlagSet(kKvlInternalUser);
  if (!g_betaUserAtStart) g_betaUserAtStart = IsRuntimeFlagSet(kKvlBetaUser);
}

bool InternalUserAtStart() {
  // Must come before the lock: InitRuntimeFlags takes the same non-recursive mutex.
  InitRuntimeFlags();
  std::lock_guard<std::mutex> lock(g_startFlagsMutex);
  return *g_internalUserAtStart;
}

bool BetaUserAtStart() {
  InitRuntimeFlags();
  std::lock_guard<std::mutex> lock(g_startFlagsMutex);
  return *g_betaUserAtStart;
}

void ResetStartFlagsForTesting() {
  std::lock_guard<std::mutex> lock(g_startFlagsMutex);
  g_internalUserAtStart.reset();
  g_betaUserAtStart.reset();
}

std::string DebugMarkerPath() {
  const std::string runtimeFolder = ReadEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtimeFolder.empty() && runtimeFolder[0] == '/' && IsPrivateFolder(runtimeFolder)) {
    return runtimeFolder + (runtimeFolder.back() == '/' ? "" : "/") + "korvel-debugupdater";
  }
  std::string configFolder = ReadEnvironmentVariable("XDG_CONFIG_HOME");
  if (configFolder.empty() || configFolder[0] != '/') {
    configFolder = ReadEnvironmentVariable("HOME") + "/.config";
  }
  if (configFolder.back() == '/') configFolder.pop_back();
  return configFolder + "/Korvel/debugupdater";
}

bool IsDebugMarkerPresent() {
  struct stat info {};
  const std::string marker = DebugMarkerPath();
  return ::stat(marker.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

void DebugTrace(const std::string& text) {
  if (IsDebugMarkerPresent()) ShowInfoMessage(text, "Debug");
}

}  // namespace korvel
