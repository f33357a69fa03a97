// The last phase of an install or update: putting the cached package files in place, with a
// roll-back copy of everything replaced, or staging them beside a setup program.
#pragma once

#include <string>

#include "catalogue/TValidityCheck.h"

namespace korvel {

// Name of the client's own program and of the program that replaces it while it is not running.
inline constexpr const char* kClientProgramName = "KorvelUpdater";
inline constexpr const char* kSwapperProgramName = "FileSwapper";
// Catalogue name of the client itself.
inline constexpr const char* kClientAppName = "KORVEL Connect";

// State and file operations of one operation; the install worker fills the fields, calls
// ApplyUpdate or StageSetupFiles and supplies cancellation, progress and the hand-over to the
// file swapper. Runs on the install worker's thread.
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
  std::string FAppName;
  std::string FSetupInstallPath;            // install: full local path of the setup program
  std::string FInstallOrUpdateResultMessage;
  bool FWarningReceived = false;

  // Makes the installation equal to FFileObjects; false with FInstallOrUpdateResultMessage
  // empty or set when anything failed, the installation then restored.
  bool ApplyUpdate();
  // Copies the cached files into the "files" folder beside the setup program.
  bool StageSetupFiles();

  // Records the installed files that will change and copies them to the roll-back folder.
  bool BackupFiles();
  void PlanAdds();
  void PlanOverwrites();
  // Copies every cached file whose installed file is missing or different into the
  // installation, except the client's own program, which is handed to the file swapper.
  bool CopyPackageIntoPlace();
  bool StartSelfReplace(const TValidityData& entry);
  // Deletes the files the previous list had and the new one has not.
  void RemoveObsoleteFiles();
  // Puts back every replaced file and deletes every added one.
  bool RestoreBackup();
  bool CopyFilesToSetupFolder();

  // The running client's program; its folder holds the file swapper and its name marks the
  // entry that may not be copied while the client runs. Defaults to this process's program.
  void SetClientExecutable(const std::string& path) { m_clientExecutable = path; }
  const std::string& ClientExecutable() const { return m_clientExecutable; }

 protected:
  // True once the operation has been cancelled.
  virtual bool ApplyCancelled() = 0;
  // A progress report for the window (message 6).
  virtual void ReportApplyProgress(int step, int maxStep, const std::string& text) = 0;
  // Tells the window to start the file swapper (message 7).
  virtual void SendSelfReplace(const std::string& swapper, const std::string& target,
                               const std::string& source) = 0;

 private:
  bool CopyIntoPlace(const TValidityData& entry, const std::string& target);
  std::string CopyFailureText(const TValidityData& entry, int error, bool setupCopy) const;

  std::string m_clientExecutable;
};

}  // namespace korvel
