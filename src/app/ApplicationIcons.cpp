#include "app/ApplicationIcons.h"

#include <filesystem>

#include "app/TApplicationOperations.h"
#include "catalogue/SafePaths.h"
#include "catalogue/TKorvelApplications.h"
#include "common/BuildSettings.h"
#include "config/AppContext.h"
#include "config/TextCompare.h"
#include "engine/HashCalculator.h"
#include "transfer/DownloadTask.h"

namespace korvel {

void DownloadApplicationIcons(TKorvelApplications& applications) {
  const std::string cache = GetKorvelCacheDir();
  if (cache.empty()) return;
  TCredentials server;
  server.ServerAddress = DefaultServerUrl();
  for (int index = 0; index < applications.ApplicationCount(); ++index) {
    TKorvelApplication* application = applications.Items(index);
    if (SameTextTrimmed(application->Name, kClientApplicationName) || application->IsInstalled()) continue;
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
    if (std::filesystem::is_regular_file(path, error) && SameDigest(GetFileMD5(path), icon.MD5)) continue;
    if (!IsHttpAddress(TrimText(server.ServerAddress))) continue;
    try {
      std::filesystem::create_directories(relativeFolder, error);
      DownloadToFile(OneFileLock(), server, icon.ServerPath + icon.FileName, path);
    } catch (const std::exception&) {
      // An icon that cannot be had leaves the default picture; nothing to tell the user.
    }
  }
}

}  // namespace korvel
