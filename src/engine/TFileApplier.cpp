#include "engine/TFileApplier.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include "common/FileUtils.h"
#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "common/Translate.h"
#include "config/Folders.h"
#include "config/TextCompare.h"
#include "engine/FileModes.h"
#include "engine/InstallLock.h"
#include "engine/OrderedWork.h"
#include "engine/ValidationTool.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessSnapshot.h"

namespace korvel {
namespace {

constexpr const char* kCopyFailedText =
    "Could not copy file: %s\\n\\n%s. Close any programs that might be using the file and try again.";
constexpr const char* kStagingFolderName = "files/";
// Gives the window time to show each staged file before the next copy starts.
constexpr auto kStagingPause = std::chrono::milliseconds(20);

bool FolderExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat, so that a link in place of a file counts as present.
bool EntryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::unique_ptr<TValidityData> CopyOfEntry(const TValidityData& entry) {
  auto copy = std::make_unique<TValidityData>();
  copy->Assign(entry);
  copy->Size = entry.Size;
  return copy;
}

std::string SystemErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

TFileApplier::TFileApplier() : m_clientExecutable(ExecutablePath()) {}

TFileApplier::~TFileApplier() = default;

bool TFileApplier::ApplyUpdate() {
  if (ApplyCancelled()) return false;
  if (!FolderExists(FAppDataDir)) {
    FInstallOrUpdateResultMessage = MessageTexts().RepositoryNotFound;
    return false;
  }
  if (!BackupFiles()) return false;
  std::lock_guard<std::mutex> lock(InstallLock());
  if (CopyPackageIntoPlace()) {
    RemoveObsoleteFiles();
    return true;
  }
  if (!RestoreBackup()) FInstallOrUpdateResultMessage = MessageTexts().CannotRestoreFiles;
  return false;
}

void TFileApplier::PlanAdds() {
  for (const auto& entry : FFileObjects.ValidityData) {
    if (!EntryExists(InstalledFilePath(FRootPath, *entry))) {
      FFileDataListToAdd.ValidityData.push_back(CopyOfEntry(*entry));
    }
  }
}

void TFileApplier::PlanOverwrites() {
  const auto& entries = FFileObjects.ValidityData;
  std::vector<TFileCompare> outcomes(entries.size(), fcMissing);
  RunInListOrder(
      entries.size(),
      [&](std::size_t i) { outcomes[i] = CompareFileMD5(*entries[i], FRootPath, false); },
      [&](std::size_t i) {
        if (outcomes[i] != fcMatch) {
          FFileDataListToOverwrite.ValidityData.push_back(CopyOfEntry(*entries[i]));
        }
        return true;
      });
}

bool TFileApplier::BackupFiles() {
  try {
    PlanAdds();
    PlanOverwrites();
    for (const auto& entry : FFileDataListToOverwrite.ValidityData) {
      MakeFolders(FConfigRollBackDir + entry->InstallPath, 0755);
      const std::string installed = InstalledFilePath(FRootPath, *entry);
      // A file we cannot save could not be put back after a failed copy: stop before
      // anything in the installation changes. Whatever is not a regular file (a folder in a
      // file's place) makes its own copy fail later and is left alone by the restore.
      if (IsRegularFile(installed) &&
          !CopyFileTo(installed, InstalledFilePath(FConfigRollBackDir, *entry), false)) {
        return false;
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TFileApplier::CopyIntoPlace(const TValidityData& entry, const std::string& target) {
  const bool existed = EntryExists(target);
  MakeFolders(FolderOf(target), 0755);
  if (!CopyFileTo(CachedFilePath(FAppDataDir, entry), target, false)) return false;
  if (!existed) ApplyNewFileMode(target, entry.Mode);
  return true;
}

std::string TFileApplier::CopyFailureText(const TValidityData& entry, int error, bool setupCopy) const {
  if (!SameTextTrimmed(FAppName, kClientAppName) && IsProcessRunning(entry.FileName)) {
    return FormatText(MessageTexts().InstanceRunningInstall.c_str(), entry.FileName);
  }
  if (setupCopy) return SystemErrorText(error);
  return FormatText(TranslateText(kCopyFailedText).c_str(), entry.FileName, SystemErrorText(error));
}

bool TFileApplier::CopyPackageIntoPlace() {
  try {
    const std::string clientName = TrimText(FileNameOf(m_clientExecutable));
    const TValidityData* self = nullptr;
    for (const auto& entry : FFileObjects.ValidityData) {
      if (!clientName.empty() && SameTextAscii(TrimText(entry->FileName), clientName)) {
        self = entry.get();
        break;
      }
    }
    // A file that already has its listed digest is left as it is: rewriting identical bytes
    // costs a full copy and a flush per file and can only fail (a program holding it open).
    std::set<std::string> changing;
    for (const auto& entry : FFileDataListToOverwrite.ValidityData) {
      changing.insert(InstalledFilePath(FRootPath, *entry));
    }
    const int count = FFileObjects.Count();
    for (int i = 0; i < count; ++i) {
      const TValidityData& entry = *FFileObjects.Items(i);
      if (&entry == self) continue;
      const std::string target = InstalledFilePath(FRootPath, entry);
      if (changing.count(target) != 0 && !CopyIntoPlace(entry, target)) {
        FInstallOrUpdateResultMessage = CopyFailureText(entry, errno, false);
        FWarningReceived = true;
        return false;
      }
      ReportApplyProgress(i, count - 1,
                          FormatText(MessageTexts().StepInstallingFile.c_str(), entry.FileName));
      if (ApplyCancelled()) return false;
    }
    return self == nullptr || StartSelfReplace(*self);
  } catch (const std::exception&) {
    return false;
  }
}

bool TFileApplier::StartSelfReplace(const TValidityData& entry) {
  const std::string swapper = FolderOf(m_clientExecutable) + kSwapperProgramName;
  if (!IsRegularFile(swapper)) {
    FInstallOrUpdateResultMessage = MessageTexts().FileSwapperNotFound;
    return false;
  }
  // A missing new program would let the swapper "succeed" without changing anything, so it is
  // treated like a damaged one.
  if (CompareFileMD5(entry, FAppDataDir, true) != fcMatch) {
    DeleteFileGuarded(CachedFilePath(FAppDataDir, entry));
    FInstallOrUpdateResultMessage = MessageTexts().UnexpectedHashValue;
    return false;
  }
  SendSelfReplace(swapper, InstalledFilePath(FRootPath, entry), CachedFilePath(FAppDataDir, entry));
  return true;
}

void TFileApplier::RemoveObsoleteFiles() {
  if (FOldValidityXml.empty() || !EntryExists(FOldValidityXml)) return;
  TValidityCheck oldList;
  // The old list came from a server as well; one that could reach outside the installation
  // deletes nothing.
  if (LoadCheckedValidityList(FOldValidityXml, oldList) != TListLoad::Loaded) return;
  std::set<std::string> kept;
  for (const auto& entry : FFileObjects.ValidityData) {
    kept.insert(FoldCase(TrimText(InstalledFilePath(FRootPath, *entry))));
  }
  std::vector<std::string> obsolete;
  for (const auto& entry : oldList.ValidityData) {
    const std::string path = InstalledFilePath(FRootPath, *entry);
    if (kept.count(FoldCase(TrimText(path))) == 0) obsolete.push_back(path);
  }
  for (const auto& path : obsolete) {
    try {
      DeleteFileGuarded(path);
    } catch (const std::exception&) {
      // A file we may not delete stays; the others still go.
    }
  }
}

bool TFileApplier::RestoreBackup() {
  try {
    for (const auto& entry : FFileDataListToOverwrite.ValidityData) {
      const std::string backup = InstalledFilePath(FConfigRollBackDir, *entry);
      if (IsRegularFile(backup)) CopyFileTo(backup, InstalledFilePath(FRootPath, *entry), false);
    }
    for (const auto& entry : FFileDataListToAdd.ValidityData) {
      DeleteFileGuarded(InstalledFilePath(FRootPath, *entry));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TFileApplier::StageSetupFiles() {
  if (!FolderExists(FAppDataDir)) {
    FInstallOrUpdateResultMessage = MessageTexts().RepositoryNotFound;
    return false;
  }
  std::lock_guard<std::mutex> lock(InstallLock());
  const bool result = CopyFilesToSetupFolder();
  return result && !ApplyCancelled();
}

bool TFileApplier::CopyFilesToSetupFolder() {
  try {
    const std::string staging = FolderOf(FSetupInstallPath) + kStagingFolderName;
    if (FolderExists(staging) && !FSetupInstallPath.empty() && staging.front() == '/') {
      try {
        DeleteDirectoryTree(staging);
      } catch (const std::exception&) {
        // Whatever stays behind is overwritten or ignored by the setup program.
      }
    }
    MakeFolders(staging, 0755);
    const int count = FFileObjects.Count();
    for (int i = 0; i < count; ++i) {
      const TValidityData& entry = *FFileObjects.Items(i);
      if (!CopyIntoPlace(entry, InstalledFilePath(staging, entry))) {
        FInstallOrUpdateResultMessage = CopyFailureText(entry, errno, true);
        FWarningReceived = true;
        return false;
      }
      ReportApplyProgress(i, count - 1, FormatText(MessageTexts().StepCopyingFile.c_str(), entry.FileName));
      std::this_thread::sleep_for(kStagingPause);
      if (ApplyCancelled() || FWarningReceived) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace korvel
