#include "app/ApplicationIcons.h"

#include <filesystem>
#include <mutex>

#include "app/TApplicationOperations.h"
#include "catalogue/SafePaths.h"
#include "catalogue/TKorvelApplications.h"
#include "catalogue/TTrustedKeys.h"
#include "common/KvlLogging.h"
#include "common/StringUtils.h"
#include "config/AppContext.h"
#include "config/TextCompare.h"
#include "engine/HashCalculator.h"
#include "transfer/DownloadTask.h"

namespace korvel {

namespace {

// Whether the icon file has the digests the catalogue lists. An icon listed without any is
// taken as it comes only where repositories are not signed: a signed catalogue that names an
// icon must say which bytes it is.
bool IsListedIcon(const std::string& path, const TValidityData& icon, bool signaturesRequired) {
  if (TrimBlanks(icon.MD5).empty() && TrimBlanks(icon.SHA256).empty()) {
    std::error_code error;
    return !signaturesRequired && std::filesystem::is_regular_file(path, error);
  }
  return PresentFileHasDigests(path, icon.MD5, icon.SHA256).value_or(false);
}

}  // namespace

void DownloadApplicationIcons(TKorvelApplications& applications) {
  const std::string cache = GetKorvelCacheDir();
  if (cache.empty()) return;
  // The window's icon downloads must never wait behind a worker's transfer: a lock of their own.
  std::recursive_mutex iconLock;
  const bool signaturesRequired = TTrustedKeys::FromSettings().Required();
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
    if (IsListedIcon(path, icon, signaturesRequired)) continue;
    if (!IsHttpAddress(TrimText(application->Credentials.ServerAddress))) continue;
    try {
      std::filesystem::create_directories(relativeFolder, error);
      DownloadToFile(iconLock, application->Credentials, icon.ServerPath + icon.FileName, path,
                     nullptr, DownloadCapFor(icon.Size));
      // Other bytes than the catalogue lists are thrown away, as a damaged package would be.
      if (!IsListedIcon(path, icon, signaturesRequired)) {
        LogInfoFmt("The icon %s does not have the digest its catalogue lists; not shown", path);
        std::filesystem::remove(path, error);
      }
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
