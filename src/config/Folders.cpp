#include "config/Folders.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "common/FileUtils.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/PathWalker.h"
#include "common/Translate.h"
#include "config/ProcessUtils.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"

namespace korvel {
namespace {

constexpr const char* kProductFolder = "Korvel/Connect/";

// One warning per refused location: the cache is asked for on every operation.
std::mutex g_warnedMutex;
std::string g_warnedLocation;

bool FirstWarningFor(const std::string& location) {
  std::lock_guard lock(g_warnedMutex);
  if (g_warnedLocation == location) return false;
  g_warnedLocation = location;
  return true;
}

// Without "." and ".." steps and ending in '/': comparable by prefix.
std::string NormalFolder(const std::string& folder) {
  std::string normal = std::filesystem::path(folder).lexically_normal().string();
  if (normal.empty() || normal.back() != '/') normal += '/';
  return normal;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool CreateFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return IsFolder(folder);
}

// The folder below root, created when missing; on failure the warning and "".
std::string EnsureFolder(const std::string& root, const std::string& below,
                         const std::string& warning) {
  if (!root.empty()) {
    const std::string folder = root + below;
    // config.xml and the news state live here and hold protected passwords: folders we make
    // are closed to others whatever the umask says.
    if (MakeFolders(folder, 0700)) return folder;
  }
  ShowWarningMessage(warning, MessageTexts().ApplicationTitle);
  return {};
}

}  // namespace

std::string GetUserDataFolder() {
  const std::string root = UserRoamingDataRoot();
  if (root.empty()) return {};
  return EnsureFolder(root, kProductFolder, MessageTexts().CannotCreateUserDataFolder);
}

std::string GetTempDataFolder() {
  // Without a safe private folder nothing is created anywhere else (such as the current folder).
  return EnsureFolder(GetTempFolder(), kProductFolder, MessageTexts().CannotCreateUserDataFolder);
}

std::string GetSharedCacheFolder() {
  const std::string root = SharedCacheRoot();
  std::string folder = root.empty() ? "" : root + "Connect/Cache/";
  if (!root.empty() && root == SharedCacheLocation()) folder = TrustedCacheFolder(folder);
  // Made without group or other write permission whatever the umask, so that the next run
  // still trusts the folders it made itself.
  if (!folder.empty() && MakeFolders(folder, 0755)) return folder;
  ShowWarningMessage(MessageTexts().CannotCreateRepository, MessageTexts().ApplicationTitle);
  return {};
}

std::string TrustedCacheFolder(const std::string& folder) {
  const std::string location = NormalFolder(SharedCacheLocation());
  const std::string normal = NormalFolder(folder);
  if (normal.compare(0, location.size(), location) != 0) return folder;
  const std::string below = normal.substr(location.size());
  if (IsTrustedFolderChain(location, below)) return folder;
  const std::string perUser = PerUserCacheRoot();
  const std::string fallback = perUser.empty() ? "" : perUser + below;
  LogInfoFmt("Shared cache refused, others can change it: %s", folder);
  if (FirstWarningFor(location)) {
    ShowWarningMessage(FormatText(TranslateText("The shared cache folder %s can be changed by "
                                                "other users and is not used. %s is used instead.")
                                      .c_str(),
                                  folder, fallback),
                       MessageTexts().ApplicationTitle);
  }
  return fallback;
}

std::string GetPersonalFolder() {
  const std::string folder = DocumentsFolder();
  if (!folder.empty() && IsFolder(folder)) return folder;
  ShowWarningMessage(TranslateText("Could not find user personal data folder."),
                     MessageTexts().ApplicationTitle);
  return {};
}

bool DeleteDirectoryTree(const std::string& folder) {
  std::string start = folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  struct stat info {};
  // A start folder that is a link would be walked where it points (a trailing '/' resolves it):
  // the link itself is what goes.
  if (!start.empty() && ::lstat(start.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return ::unlink(start.c_str()) == 0;
  }
  // Names on this file system differ by case, so the walker must hand them out as stored.
  TPathWalker walker(folder, TPWOptions{pwoPreserveCase});
  bool allDeleted = true;
  while (walker.Next()) {
    if (!allDeleted) continue;
    const TPWResult& entry = walker.Current();
    if (entry.IsDirectory()) {
      std::error_code error;
      allDeleted = std::filesystem::remove(entry.Name(), error) && !error;
    } else {
      allDeleted = DeleteFileGuarded(entry.Name());
    }
  }
  return allDeleted;
}

bool ForceDirectoriesRetry(const std::string& folder) {
  if (folder.empty()) return false;
  constexpr int kAttempts = 101;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (CreateFolder(folder)) return true;
    if (attempt < kAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return IsFolder(folder);
}

}  // namespace korvel
