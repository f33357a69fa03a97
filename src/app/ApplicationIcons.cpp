#include "app/ApplicationIcons.h"

#include <filesystem>
#include <mutex>

#include "app/TApplicationOperations.h"
#include "catalogue/SafePaths.h"
#include "catalogue/TKorvelApplications.h"
#include "config/AppContext.h"
#include "config/TextCompare.h"
#include "engine/HashCalculator.h"
#include "transfer/DownloadTask.h"

namespace korvel {

void DownloadApplicationIcons(TKorvelApplications& applications) {
  const std::string cache = GetKorvelCacheDir();
  if (cache.empty()) return;
  // The window's icon downloads must never wait behind a worker's transfer: a lock of their own.
  std::recursive_mutex iconLock;
  for (int index = 0; index < applications.ApplicationCount(); ++index) {
    TKorvelApplication* application = applications.Items(index);
    if (SameTextTrimmed(application->Name, kClientApplicationName)) continue;
    const TVersion* latest = application->GetVersionByValue(application->LatestVersionFromXml());
    if (latest == nullptr) continue;
    const TValidityData& icon = latest->IconData;
    // Catalogue data names the place in our cache: it must stay inside it.
    if (!IsSafeFileName(TrimText(application->Name)) || !IsSafeRelativeFolder(icon.InstallPath) ||
        !IsSafeFileName(icon.FileName)) {
      continue;
    }
    const std::string folder = cache + TrimText(application->Name) + '/' + NormaliseSeparators(icon.InstallPath);
    std::string relativeFolder = folder;
    if (!relativeFolder.empty() && relativeFolder.back() != '/') relativeFolder += '/';
    const std::string path = relativeFolder + icon.FileName;
    application->IconFileForLatestVersion = path;
    std::error_code error;
    // An installed application shows the icon an earlier visit left; only a new one is fetched.
    if (application->IsInstalled()) continue;
    if (std::filesystem::is_regular_file(path, error) && SameDigest(GetFileMD5(path), icon.MD5)) continue;
    if (!IsHttpAddress(TrimText(application->Credentials.ServerAddress))) continue;
    try {
      std::filesystem::create_directories(relativeFolder, error);
      DownloadToFile(iconLock, application->Credentials, icon.ServerPath + icon.FileName, path);
    } catch (const std::exception&) {
      // An icon that cannot be had leaves the default picture; nothing to tell the user.
    }
  }
}

TApplicationIconSource GetApplicationIconSource(const TKorvelApplication& application) {
  std::error_code error;
  const std::string& iconFile = application.IconFileForLatestVersion;
  if (!iconFile.empty() && std::filesystem::is_regular_file(iconFile, error)) {
    return {TApplicationIconSource::IconFile, iconFile};
  }
  if (application.IsInstalled()) return {TApplicationIconSource::ProgramFile, application.InstalledProcessPath()};
  return {};
}

}  // namespace korvel
