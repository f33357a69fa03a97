#include "engine/ValidationTool.h"

#include "catalogue/SafePaths.h"
#include "catalogue/TFileCheck.h"
#include "catalogue/TValidityCheck.h"
#include "catalogue/TValidityData.h"
#include "common/StringUtils.h"
#include "engine/HashCalculator.h"

#include <string_view>

namespace korvel {

std::string InstalledFilePath(const std::string& root, const TValidityData& entry) {
  return root + entry.InstallPath + entry.FileName;
}

TFileCompare CheckInstalledFile(const TValidityData& entry, const std::string& root, TFileCheck& check) {
  const std::string localPath = InstalledFilePath(root, entry);
  check.FileName = entry.FileName;
  check.LocalFilePath = localPath;
  check.ExpectedMD5 = TrimBlanks(entry.MD5);
  const std::optional<std::string> digest = GetPresentFileMD5(localPath);
  if (!digest) {
    check.FoundMD5.clear();
    return fcMissing;
  }
  check.FoundMD5 = TrimBlanks(*digest);
  return SameDigest(check.FoundMD5, check.ExpectedMD5) ? fcMatch : fcWrong;
}

TFileCompare CompareFileMD5(const TValidityData& entry, const std::string& folder, bool downloadedForm) {
  const std::string path =
      downloadedForm ? CachedFilePath(folder, entry) : InstalledFilePath(folder, entry);
  const std::optional<std::string> digest = GetPresentFileMD5(path);
  if (!digest) return fcMissing;
  return SameDigest(*digest, entry.MD5) ? fcMatch : fcWrong;
}

TFileCompare CompareFileDigests(const TValidityData& entry, const std::string& folder, bool downloadedForm) {
  if (entry.SHA256.empty()) return CompareFileMD5(entry, folder, downloadedForm);
  const std::string path =
      downloadedForm ? CachedFilePath(folder, entry) : InstalledFilePath(folder, entry);
  const std::optional<bool> same = PresentFileHasDigests(path, entry.MD5, entry.SHA256);
  return !same ? fcMissing : (*same ? fcMatch : fcWrong);
}

TListLoad LoadCheckedValidityList(const std::string& path, TValidityCheck& list) {
  if (!list.LoadAppValidityData(path)) return TListLoad::Unreadable;
  if (!AllEntriesSafe(list)) {
    list.ValidityData.clear();
    return TListLoad::Unsafe;
  }
  // In place: tens of thousands of entries are not copied for the few that change.
  for (auto& entry : list.ValidityData) {
    NormaliseSeparatorsInPlace(entry->InstallPath);
    NormaliseSeparatorsInPlace(entry->ServerPath);
    const std::string_view md5 = TrimBlanksView(entry->MD5);
    if (md5.size() != entry->MD5.size()) entry->MD5 = std::string(md5);
  }
  return TListLoad::Loaded;
}

}  // namespace korvel
