// The last phase of an install or update: putting the cached package files in place, with a
// roll-back copy of everything replaced, or staging them beside a setup program.
#pragma once

#include <string>
#include <vector>

#include "catalogue/TValidityCheck.h"
#include "transfer/TChangeSummary.h"

namespace korvel {

// Name of the client's own program and of the program that replaces it while it is not running.
inline constexpr const char* kClientProgramName = "KorvelUpdater";
inline constexpr const char* kSwapperProgramName = "FileSwapper";
// Catalogue name of the client itself.
inline constexpr const char* kClientAppName = "KORVEL Connect";

// State and file operations of one operation; the install worker fills the fields, calls
// ApplyUpdate or StageSetupFiles and supplies cancellation, progress and the hand-over to the
// file swapper. Runs on the install worker's thread.
//
// An update never copies into the files of an installation: every new file is first written
// and checked beside its target under a name of ours, and only when all of them are there is
// each renamed over its target. A journal in the roll-back folder, written before the first
// change and flushed once per phase, lets a later start finish or undo an update that a crash
// interrupted (see TUpdateJournal).
class TFileApplier {
 public:
  TFileApplier();
  virtual ~TFileApplier();
  TFileApplier(const TFileApplier&) = delete;
  TFileApplier& operator=(const TFileApplier&) = delete;

  TValidityCheck FFileObjects;              // the new version's list (paths already checked)
  TValidityCheck FFileDataListToOverwrite;  // installed file missing or different
  TValidityCheck FFileDataListToAdd;        // installed file missing
  std::string FRootPath;                    // installation folder, trailing '/'
  std::string FAppDataDir;                  // package cache, trailing '/'
  std::string FConfigRollBackDir;           // roll-back folder, trailing '/'
  std::string FOldValidityXml;              // previous list, or empty
  // The downloaded list of the new version and the place where the installation's list is
  // kept: the new one becomes the kept one only together with a successful update.
  std::string FNewValidityXml;
  std::string FStoredValidityXml;
  std::string FAppName;
  std::string FSetupInstallPath;  // install: full local path of the setup program
  std::string FInstallOrUpdateResultMessage;
  bool FWarningReceived = false;
  bool FRestoreFailed = false;  // a failed update could not be put back as it was
  // What ApplyUpdate changed in the installation, once it succeeded.
  TChangeSummary FChanges;

  // Makes the installation equal to FFileObjects; false with FInstallOrUpdateResultMessage
  // empty or set when anything failed, the installation then as before.
  bool ApplyUpdate();
  // What ApplyUpdate would change in the installation, found out the same way (every
  // installed file's digest against its entry, the kept list against the new one), changing
  // nothing. Download figures are left to the caller.
  TChangeSummary PlanOnly();
  // Copies the cached files into the "files" folder beside the setup program.
  bool StageSetupFiles();

  // Sorts the entries into FFileDataListToOverwrite and FFileDataListToAdd (one look at each
  // installed file) and copies the installed files that will change to the roll-back folder.
  bool BackupFiles();
  // Writes every changed file, checked against its entry, beside its target; the client's own
  // program is checked only, for the file swapper.
  bool CopyPackageIntoPlace();
  // Deletes the files the previous list had and the new one has not.
  void RemoveObsoleteFiles();
  // Puts back every replaced file and deletes every added one, from the journal.
  bool RestoreBackup();
  bool CopyFilesToSetupFolder();

  // The running client's program; its folder holds the file swapper, and only the client's
  // own update may replace it, through the swapper. Defaults to this process's program.
  void SetClientExecutable(const std::string& path) { FClientExecutable = path; }
  const std::string& ClientExecutable() const { return FClientExecutable; }

 protected:
  // True once the operation has been cancelled.
  virtual bool ApplyCancelled() = 0;
  // A progress report for the window (message 6).
  virtual void ReportApplyProgress(int step, int maxStep, const std::string& text) = 0;
  // Tells the window to start the file swapper (message 7).
  virtual void SendSelfReplace(const std::string& swapper, const std::string& target,
                               const std::string& source) = 0;
  // Puts one checked new file over its target (a rename); false with errno set. Tests make it
  // fail to reach the roll-back that only a failing rename leads to.
  virtual bool PlaceStagedFile(const std::string& staged, const std::string& target);

 private:
  // What planning found out about one entry's installed file, for the later phases.
  struct TPlannedFile {
    bool Missing = false;
    bool Changes = false;
    long ExistingMode = -1;  // permission bits of an installed regular file, else -1
    int Error = 0;           // why its new file could not be written beside it
    bool Damaged = false;    // its package is not what the list promises
    bool Staged = false;
  };

  const TValidityData* FindSelfEntry() const;
  bool CheckSelfReplace(const TValidityData& entry);
  void PlanChanges();
  bool BackUpChangingFiles();
  bool PutStagedFilesInPlace();
  void DiscardStagedFiles();
  void RemoveCreatedFolders();
  std::string StagedPath(const TValidityData& entry) const;
  std::vector<std::string> ObsoleteFiles() const;
  void DeleteInstalledFiles(const std::vector<std::string>& relativePaths);
  void StoreNewValidityList();
  bool FailWithCopyText(const TValidityData& entry, int error, bool setupCopy);
  // Where the entry's file was being written: into the installation, or staged for a setup.
  std::string CopyTarget(const TValidityData& entry, bool setupCopy) const;
  std::string CopyFailureText(const TValidityData& entry, int error, bool setupCopy) const;

  std::string FClientExecutable;
  std::vector<TPlannedFile> FPlan;  // parallel to FFileObjects
  const TValidityData* FSelf = nullptr;
  std::vector<std::string> FCreatedFolders;
};

}  // namespace korvel
