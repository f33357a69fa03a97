#include "engine/ValidationTool.h"

#include <sys/stat.h>

#include "catalogue/SafePaths.h"
#include "catalogue/TFileCheck.h"
#include "catalogue/TValidityCheck.h"
#include "catalogue/TValidityData.h"
#include "common/StringUtils.h"
#include "engine/HashCalculator.h"

namespace korvel {
namespace {

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

TFileCompare CompareDigestOf(const std::string& path, const std::string& expected, std::string& found) {
  found = TrimBlanks(GetFileMD5(path));
  return SameDigest(found, expected) ? fcMatch : fcWrong;
}

}  // namespace

std::string InstalledFilePath(const std::string& root, const TValidityData& entry) {
  return root + entry.InstallPath + entry.FileName;
}

std::string CachedFilePath(const std::string& folder, const TValidityData& entry) {
  return folder + entry.InstallPath + entry.MD5 + kPackageFileExt;
}

TFileCompare CheckInstalledFile(const TValidityData& entry, const std::string& root, TFileCheck& check) {
  const std::string localPath = InstalledFilePath(root, entry);
  check.FileName = entry.FileName;
  check.LocalFilePath = localPath;
  check.ExpectedMD5 = TrimBlanks(entry.MD5);
  if (!PathExists(localPath)) {
    check.FoundMD5.clear();
    return fcMissing;
  }
  return CompareDigestOf(localPath, check.ExpectedMD5, check.FoundMD5);
}

TFileCompare CompareFileMD5(const TValidityData& entry, const std::string& folder, bool downloadedForm) {
  const std::string path =
      downloadedForm ? CachedFilePath(folder, entry) : InstalledFilePath(folder, entry);
  if (!PathExists(path)) return fcMissing;
  std::string found;
  return CompareDigestOf(path, entry.MD5, found);
}

TListLoad LoadCheckedValidityList(const std::string& path, TValidityCheck& list) {
  if (!list.LoadAppValidityData(path)) return TListLoad::Unreadable;
  if (!AllEntriesSafe(list)) {
    list.ValidityData.clear();
    return TListLoad::Unsafe;
  }
  for (auto& entry : list.ValidityData) {
    entry->InstallPath = NormaliseSeparators(entry->InstallPath);
    entry->ServerPath = NormaliseSeparators(entry->ServerPath);
    entry->MD5 = TrimBlanks(entry->MD5);
  }
  return TListLoad::Loaded;
}

}  // namespace korvel
