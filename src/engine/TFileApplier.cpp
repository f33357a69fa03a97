#include "engine/TFileApplier.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "common/FileUtils.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "common/Translate.h"
#include "config/Folders.h"
#include "config/TextCompare.h"
#include "engine/CheckedCopy.h"
#include "engine/FileModes.h"
#include "engine/HashCalculator.h"
#include "engine/InstallLock.h"
#include "engine/OrderedWork.h"
#include "engine/TFolderMaker.h"
#include "engine/TUpdateJournal.h"
#include "engine/ValidationTool.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessSnapshot.h"
#include "platform/TBackgroundSync.h"

namespace korvel {
namespace {

constexpr const char* kCopyFailedText =
    "Could not copy file: %s\\n\\n%s. Close any programs that might be using the file and try "
    "again.";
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

std::string RelativePath(const TValidityData& entry) { return entry.InstallPath + entry.FileName; }

// The same file, whatever links or doubled separators lead to it.
bool SameFile(const std::string& left, const std::string& right) {
  struct stat a {};
  struct stat b {};
  return ::stat(left.c_str(), &a) == 0 && ::stat(right.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Removes the folders a maker created when it goes, unless told to keep them.
class TFoldersUndone {
 public:
  explicit TFoldersUndone(std::vector<std::string> folders) : m_folders(std::move(folders)) {}
  ~TFoldersUndone() { TFolderMaker::RemoveEmpty(m_folders); }
  TFoldersUndone(const TFoldersUndone&) = delete;
  TFoldersUndone& operator=(const TFoldersUndone&) = delete;
  void Keep() { m_folders.clear(); }

 private:
  std::vector<std::string> m_folders;
};

}  // namespace

TFileApplier::TFileApplier() : FClientExecutable(ExecutablePath()) {}

TFileApplier::~TFileApplier() = default;

bool TFileApplier::ApplyUpdate() {
  if (ApplyCancelled()) return false;
  if (!FolderExists(FAppDataDir)) {
    FInstallOrUpdateResultMessage = MessageTexts().RepositoryNotFound;
    return false;
  }
  std::lock_guard<std::mutex> lock(InstallLock());
  if (FinishInterruptedUpdate(FConfigRollBackDir) != TRecovery::NoJournal) {
    LogInfoFmt("An interrupted update of %s was finished before a new one", FRootPath);
  }
  // An install into a new folder makes it, and the parents it needs, first; a failed one takes
  // away again what it made and nobody filled since.
  TFolderMaker rootMaker;
  if (!FolderExists(FRootPath) && !rootMaker.Ensure(FRootPath)) {
    std::string folder = FRootPath;
    folder.pop_back();
    FInstallOrUpdateResultMessage =
        FormatText(MessageTexts().FolderNotWritable.c_str(), folder, SystemErrorText(errno));
    return false;
  }
  TFoldersUndone madeForRoot(rootMaker.Created());
  FSelf = FindSelfEntry();
  if (!BackupFiles()) return false;

  TUpdateJournal journal;
  journal.Root = FRootPath;
  journal.Added.reserve(FFileDataListToAdd.ValidityData.size());
  journal.Temporaries.reserve(FFileDataListToOverwrite.ValidityData.size());
  for (std::size_t i = 0; i < FPlan.size(); ++i) {
    const TValidityData& entry = *FFileObjects.ValidityData[i];
    if (!FPlan[i].Changes || &entry == FSelf) continue;
    if (FPlan[i].Missing) journal.Added.push_back(RelativePath(entry));
    if (FPlan[i].ExistingMode >= 0) journal.Replaced.push_back(RelativePath(entry));
    journal.Temporaries.push_back(entry.InstallPath + StagedCopyName(entry.FileName));
  }
  // The old list is read once: for the journal and for the clean-up after the commit.
  const std::vector<std::string> obsolete = ObsoleteFiles();
  LogDebugFmt("Applying %s to %s: %d new, %d replaced, %d obsolete file(s)", FAppName, FRootPath,
              static_cast<int>(journal.Added.size()), static_cast<int>(journal.Replaced.size()),
              static_cast<int>(obsolete.size()));
  if (DebugLogging.load()) {
    for (const auto& path : journal.Added) LogDebugFmt("  new: %s", path);
    for (const auto& path : journal.Replaced) LogDebugFmt("  replaced: %s", path);
    for (const auto& path : obsolete) LogDebugFmt("  obsolete: %s", path);
  }
  FChanges.Added = journal.Added;
  FChanges.Replaced = journal.Replaced;
  FChanges.Removed = obsolete;
  if (journal.Temporaries.empty() && obsolete.empty() && FSelf == nullptr) {
    // Nothing in the installation changes: no journal and no flushes are needed.
    madeForRoot.Keep();
    StoreNewValidityList();
    return true;
  }
  if (!FNewValidityXml.empty() && !FStoredValidityXml.empty()) {
    journal.NewList = FNewValidityXml;
    journal.StoredList = FStoredValidityXml;
  }
  // The journal promises roll-back copies, so they must be on disk before it is. Without any
  // (nothing is replaced) the flush would only write the downloaded packages early.
  const bool rollBackDurable = journal.Replaced.empty() || SyncFileSystemOf(FConfigRollBackDir);
  if (!rollBackDurable || !journal.Write(FConfigRollBackDir)) {
    FInstallOrUpdateResultMessage = MessageTexts().UpdateRecordNotWritten;
    return false;
  }

  bool ok;
  {
    // The downloaded packages are still only in memory. On the installation's file system the
    // flush before the renames would have to write them as well: they go out now, while the
    // copies keep the processors busy and the disk would otherwise stay idle.
    std::optional<TBackgroundSync> packagesOut;
    if (OnSameFileSystem(FAppDataDir, FRootPath)) packagesOut.emplace(FAppDataDir);
    ok = CopyPackageIntoPlace() && (FSelf == nullptr || CheckSelfReplace(*FSelf));
  }
  // New files must be whole on disk before any rename can put them where the old ones were.
  if (ok) ok = SyncFileSystemOf(FRootPath);
  if (ok) {
    for (const auto& folder : FCreatedFolders)
      journal.CreatedFolders.push_back(folder.substr(FRootPath.size()));
    ok = journal.Write(FConfigRollBackDir);
    if (!ok) FInstallOrUpdateResultMessage = MessageTexts().UpdateRecordNotWritten;
  }
  if (!ok) {
    DiscardStagedFiles();
    RemoveCreatedFolders();
    TUpdateJournal::Remove(FConfigRollBackDir);
    return false;
  }
  if (!PutStagedFilesInPlace()) {
    if (!RestoreBackup()) {
      FInstallOrUpdateResultMessage = MessageTexts().CannotRestoreFiles;
      FRestoreFailed = true;
    }
    return false;
  }
  SyncFileSystemOf(FRootPath);
  madeForRoot.Keep();
  journal.Committed = true;
  journal.Temporaries.clear();
  journal.Obsolete = obsolete;
  if (!journal.Write(FConfigRollBackDir))
    LogInfo("Could not mark the update of " + FRootPath + " as done");
  DeleteInstalledFiles(obsolete);
  StoreNewValidityList();
  SyncFileSystemOf(FRootPath);
  TUpdateJournal::Remove(FConfigRollBackDir);
  if (FSelf != nullptr) {
    SendSelfReplace(FolderOf(FClientExecutable) + kSwapperProgramName,
                    InstalledFilePath(FRootPath, *FSelf), CachedFilePath(FAppDataDir, *FSelf));
  }
  return true;
}

const TValidityData* TFileApplier::FindSelfEntry() const {
  // Only the client's own update may replace the client, and only the program that is running:
  // any other application's file of the same name is an ordinary file of that application.
  if (!SameTextTrimmed(FAppName, kClientAppName) || FClientExecutable.empty()) return nullptr;
  for (const auto& entry : FFileObjects.ValidityData) {
    const std::string installed = InstalledFilePath(FRootPath, *entry);
    if (installed == FClientExecutable || SameFile(installed, FClientExecutable))
      return entry.get();
  }
  return nullptr;
}

void TFileApplier::PlanChanges() {
  const auto& entries = FFileObjects.ValidityData;
  FPlan.assign(entries.size(), TPlannedFile());
  FFileDataListToOverwrite.ValidityData.clear();
  FFileDataListToAdd.ValidityData.clear();
  RunRunsInListOrder(
      entries.size(),
      [&](std::size_t first, std::size_t last) {
        std::vector<std::string> present;  // installed files to compare, hashed side by side
        std::vector<std::size_t> presentIndex;
        for (std::size_t i = first; i < last; ++i) {
          TPlannedFile& plan = FPlan[i];
          std::string installed = InstalledFilePath(FRootPath, *entries[i]);
          struct stat info {};
          if (::lstat(installed.c_str(), &info) != 0) {
            plan.Missing = plan.Changes = true;
          } else if (S_ISDIR(info.st_mode)) {
            plan.Changes = true;
          } else {
            if (S_ISREG(info.st_mode)) plan.ExistingMode = static_cast<long>(info.st_mode & 07777);
            present.push_back(std::move(installed));
            presentIndex.push_back(i);
          }
        }
        const std::vector<std::optional<std::string>> digests = GetPresentFilesMD5(present);
        for (std::size_t k = 0; k < presentIndex.size(); ++k) {
          FPlan[presentIndex[k]].Changes =
              !SameDigest(digests[k].value_or(""), entries[presentIndex[k]]->MD5);
        }
      },
      [&](std::size_t i) {
        // The entries themselves, not copies: nothing changes them while the update runs.
        if (FPlan[i].Changes) FFileDataListToOverwrite.ValidityData.push_back(entries[i]);
        if (FPlan[i].Missing) FFileDataListToAdd.ValidityData.push_back(entries[i]);
        return true;
      });
}

TChangeSummary TFileApplier::PlanOnly() {
  PlanChanges();
  TChangeSummary changes;
  for (std::size_t i = 0; i < FPlan.size(); ++i) {
    if (!FPlan[i].Changes) continue;
    const std::string path = RelativePath(*FFileObjects.ValidityData[i]);
    if (FPlan[i].Missing) changes.Added.push_back(path);
    if (FPlan[i].ExistingMode >= 0) changes.Replaced.push_back(path);
  }
  changes.Removed = ObsoleteFiles();
  return changes;
}

bool TFileApplier::BackupFiles() {
  try {
    PlanChanges();
    return BackUpChangingFiles();
  } catch (const std::exception&) {
    return false;
  }
}

bool TFileApplier::BackUpChangingFiles() {
  TFolderMaker folders;
  for (std::size_t i = 0; i < FPlan.size(); ++i) {
    // Whatever is not a regular file (a folder in a file's place) makes its own copy fail
    // later and is left alone by the restore.
    if (!FPlan[i].Changes || FPlan[i].ExistingMode < 0) continue;
    const TValidityData& entry = *FFileObjects.ValidityData[i];
    // A file we cannot save could not be put back after a failed copy: stop before anything
    // in the installation changes.
    if (!folders.Ensure(FConfigRollBackDir + entry.InstallPath) ||
        !LinkOrCopyFile(InstalledFilePath(FRootPath, entry),
                        InstalledFilePath(FConfigRollBackDir, entry))) {
      return false;
    }
  }
  // A roll-back folder that is still missing (nothing changes) is made for the journal.
  return folders.Ensure(FConfigRollBackDir);
}

std::string TFileApplier::StagedPath(const TValidityData& entry) const {
  return FRootPath + entry.InstallPath + StagedCopyName(entry.FileName);
}

std::string TFileApplier::CopyTarget(const TValidityData& entry, bool setupCopy) const {
  return InstalledFilePath(setupCopy ? FolderOf(FSetupInstallPath) + kStagingFolderName : FRootPath,
                           entry);
}

std::string TFileApplier::CopyFailureText(const TValidityData& entry, int error,
                                          bool setupCopy) const {
  if (!SameTextTrimmed(FAppName, kClientAppName) && IsProcessRunning(entry.FileName)) {
    return FormatText(MessageTexts().InstanceRunningInstall.c_str(), entry.FileName);
  }
  const std::string target = CopyTarget(entry, setupCopy);
  // Closing programs helps neither against a full disk nor against a folder of somebody else's.
  if (error == ENOSPC || error == EDQUOT)
    return FormatText(MessageTexts().NoSpaceWhileWriting.c_str(), target);
  if (error == EACCES || error == EPERM || error == EROFS) {
    std::string folder = FolderOf(target);
    if (folder.size() > 1) folder.pop_back();
    return FormatText(MessageTexts().FolderNotWritable.c_str(), folder, SystemErrorText(error));
  }
  if (setupCopy) return SystemErrorText(error);
  return FormatText(TranslateText(kCopyFailedText).c_str(), target, SystemErrorText(error));
}

bool TFileApplier::FailWithCopyText(const TValidityData& entry, int error, bool setupCopy) {
  FInstallOrUpdateResultMessage = CopyFailureText(entry, error, setupCopy);
  LogInfoFmt("Copying %s failed: %s", CopyTarget(entry, setupCopy), SystemErrorText(error));
  FWarningReceived = true;
  return false;
}

bool TFileApplier::CopyPackageIntoPlace() {
  try {
    const auto& entries = FFileObjects.ValidityData;
    if (FPlan.size() != entries.size()) PlanChanges();
    // Folders first, on this thread, each once; the copies then run on every core.
    TFolderMaker folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (FPlan[i].Changes && entries[i].get() != FSelf &&
          !folders.Ensure(FRootPath + entries[i]->InstallPath)) {
        FPlan[i].Error = errno;
      }
    }
    FCreatedFolders = folders.Created();
    const int count = FFileObjects.Count();
    const mode_t umask = CurrentUmask();
    return RunRunsInListOrder(
        entries.size(),
        [&](std::size_t first, std::size_t last) {
          std::vector<TCheckedCopyJob> jobs;
          std::vector<std::size_t> jobIndex;
          for (std::size_t i = first; i < last; ++i) {
            TPlannedFile& plan = FPlan[i];
            const TValidityData& entry = *entries[i];
            if (!plan.Changes || &entry == FSelf || plan.Error != 0) continue;
            if (!plan.Missing && plan.ExistingMode < 0) {
              plan.Error = EISDIR;  // a folder (or another non-file) sits where the file goes
              continue;
            }
            std::string package = CachedFilePath(FAppDataDir, entry);
            const mode_t mode = PlacedFileMode(entry, package, plan.ExistingMode, umask);
            jobs.push_back({std::move(package), &entry, StagedPath(entry), mode});
            jobIndex.push_back(i);
          }
          CopyCheckedPackages(jobs);
          for (std::size_t k = 0; k < jobs.size(); ++k) {
            TPlannedFile& plan = FPlan[jobIndex[k]];
            plan.Staged = jobs[k].Outcome == TCheckedCopy::Copied;
            plan.Damaged = jobs[k].Outcome == TCheckedCopy::Damaged;
            plan.Error = jobs[k].Error;
          }
        },
        [&](std::size_t i) {
          const TPlannedFile& plan = FPlan[i];
          const TValidityData& entry = *entries[i];
          if (&entry == FSelf) return true;
          if (plan.Damaged) {
            DeleteFileGuarded(CachedFilePath(FAppDataDir, entry));
            FInstallOrUpdateResultMessage =
                FormatText(MessageTexts().PackageFileDamaged.c_str(), entry.FileName);
            return false;
          }
          if (plan.Error != 0) return FailWithCopyText(entry, plan.Error, false);
          ReportApplyProgress(
              static_cast<int>(i), count - 1,
              FormatText(MessageTexts().StepInstallingFile.c_str(), entry.FileName));
          return !ApplyCancelled();
        });
  } catch (const std::exception&) {
    return false;
  }
}

bool TFileApplier::CheckSelfReplace(const TValidityData& entry) {
  if (!IsRegularFileNotLink(FolderOf(FClientExecutable) + kSwapperProgramName)) {
    FInstallOrUpdateResultMessage = MessageTexts().FileSwapperNotFound;
    return false;
  }
  // A missing new program would let the swapper "succeed" without changing anything, so it is
  // treated like a damaged one.
  if (CompareFileDigests(entry, FAppDataDir, true) != fcMatch) {
    DeleteFileGuarded(CachedFilePath(FAppDataDir, entry));
    FInstallOrUpdateResultMessage = MessageTexts().UnexpectedHashValue;
    return false;
  }
  return true;
}

bool TFileApplier::PutStagedFilesInPlace() {
  // Crash tests end the process here, after the given number of files was put in place.
  const long killAfter = std::atol(ReadEnvironmentVariable("KORVEL_TEST_KILL_AFTER_FILE").c_str());
  long placed = 0;
  for (std::size_t i = 0; i < FPlan.size(); ++i) {
    if (!FPlan[i].Staged) continue;
    if (killAfter > 0 && placed == killAfter) ::raise(SIGKILL);
    const TValidityData& entry = *FFileObjects.ValidityData[i];
    if (!PlaceStagedFile(StagedPath(entry), InstalledFilePath(FRootPath, entry))) {
      return FailWithCopyText(entry, errno, false);
    }
    FPlan[i].Staged = false;
    ++placed;
  }
  if (killAfter > 0 && placed == killAfter) ::raise(SIGKILL);
  return true;
}

bool TFileApplier::PlaceStagedFile(const std::string& staged, const std::string& target) {
  return ::rename(staged.c_str(), target.c_str()) == 0;
}

void TFileApplier::DiscardStagedFiles() {
  for (std::size_t i = 0; i < FPlan.size(); ++i) {
    if (FPlan[i].Staged) ::unlink(StagedPath(*FFileObjects.ValidityData[i]).c_str());
    FPlan[i].Staged = false;
  }
}

void TFileApplier::RemoveCreatedFolders() {
  TFolderMaker::RemoveEmpty(FCreatedFolders);
  FCreatedFolders.clear();
}

std::vector<std::string> TFileApplier::ObsoleteFiles() const {
  std::vector<std::string> obsolete;
  if (FOldValidityXml.empty() || !EntryExists(FOldValidityXml)) return obsolete;
  // An update to the version already installed has the same list again: nothing can be
  // obsolete, and a list of tens of thousands of entries need not be read a second time.
  if (!FNewValidityXml.empty() && SameFileContent(FOldValidityXml, FNewValidityXml))
    return obsolete;
  TValidityCheck oldList;
  // The old list came from a server as well; one that could reach outside the installation
  // deletes nothing.
  if (LoadCheckedValidityList(FOldValidityXml, oldList) != TListLoad::Loaded) return obsolete;
  std::set<std::string> kept;
  for (const auto& entry : FFileObjects.ValidityData) {
    kept.insert(FoldCase(TrimText(InstalledFilePath(FRootPath, *entry))));
  }
  for (const auto& entry : oldList.ValidityData) {
    if (kept.count(FoldCase(TrimText(InstalledFilePath(FRootPath, *entry)))) == 0) {
      obsolete.push_back(RelativePath(*entry));
    }
  }
  return obsolete;
}

void TFileApplier::RemoveObsoleteFiles() { DeleteInstalledFiles(ObsoleteFiles()); }

void TFileApplier::DeleteInstalledFiles(const std::vector<std::string>& relativePaths) {
  for (const auto& relative : relativePaths) {
    try {
      DeleteFileGuarded(FRootPath + relative);
    } catch (const std::exception&) {
      // A file we may not delete stays; the others still go.
    }
  }
}

void TFileApplier::StoreNewValidityList() {
  if (FNewValidityXml.empty() || FStoredValidityXml.empty() ||
      !IsRegularFileNotLink(FNewValidityXml)) {
    return;
  }
  if (::rename(FNewValidityXml.c_str(), FStoredValidityXml.c_str()) == 0)
    SyncFolder(FolderOf(FStoredValidityXml));
}

bool TFileApplier::RestoreBackup() {
  // The same roll-back that a later start would do after a crash, from the same journal, so
  // that one piece of code puts installations back.
  for (auto& plan : FPlan) plan.Staged = false;
  FCreatedFolders.clear();
  return FinishInterruptedUpdate(FConfigRollBackDir) == TRecovery::Finished;
}

bool TFileApplier::StageSetupFiles() {
  if (!FolderExists(FAppDataDir)) {
    FInstallOrUpdateResultMessage = MessageTexts().RepositoryNotFound;
    return false;
  }
  std::lock_guard<std::mutex> lock(InstallLock());
  const bool result = CopyFilesToSetupFolder();
  const bool ok = result && !ApplyCancelled();
  if (ok) StoreNewValidityList();
  return ok;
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
    TFolderMaker folders;
    const mode_t umask = CurrentUmask();
    const int count = FFileObjects.Count();
    for (int i = 0; i < count; ++i) {
      const TValidityData& entry = *FFileObjects.Items(i);
      const std::string target = InstalledFilePath(staging, entry);
      const std::string package = CachedFilePath(FAppDataDir, entry);
      int error = 0;
      TCheckedCopy outcome = TCheckedCopy::Failed;
      if (!folders.Ensure(staging + entry.InstallPath)) {
        error = errno;
      } else {
        ::unlink(target.c_str());
        outcome = CopyCheckedPackage(package, entry, target,
                                     PlacedFileMode(entry, package, -1, umask), error);
      }
      if (outcome == TCheckedCopy::Damaged) {
        DeleteFileGuarded(package);
        FInstallOrUpdateResultMessage =
            FormatText(MessageTexts().PackageFileDamaged.c_str(), entry.FileName);
        FWarningReceived = true;
        return false;
      }
      if (outcome == TCheckedCopy::Failed) return FailWithCopyText(entry, error, true);
      ReportApplyProgress(i, count - 1,
                          FormatText(MessageTexts().StepCopyingFile.c_str(), entry.FileName));
      std::this_thread::sleep_for(kStagingPause);
      if (ApplyCancelled() || FWarningReceived) return false;
    }
    // The setup program reads what was staged right after this; make it whole on disk first.
    SyncFileSystemOf(staging);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace korvel
