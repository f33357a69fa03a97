#include "config/Folders.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/FileUtils.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/PathWalker.h"
#include "common/Translate.h"
#include "config/ProcessUtils.h"
#include "platform/KnownFolders.h"

namespace korvel {
namespace {

constexpr const char* kProductFolder = "Korvel/Connect/";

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
    if (CreateFolder(folder)) return folder;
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
  return EnsureFolder(SharedCacheRoot(), "Connect/Cache/", MessageTexts().CannotCreateRepository);
}

std::string GetPersonalFolder() {
  const std::string folder = DocumentsFolder();
  if (!folder.empty() && IsFolder(folder)) return folder;
  ShowWarningMessage(TranslateText("Could not find user personal data folder."),
                     MessageTexts().ApplicationTitle);
  return {};
}

bool DeleteDirectoryTree(const std::string& folder) {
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
