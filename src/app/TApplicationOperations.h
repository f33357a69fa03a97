// What the client does for one application at a time: update, install, validate, cancel, change
// log and validation report, the client's own update and the unattended update, and the handlers
// of the workers' results. The frames call the first group; the controller's dispatch calls the
// handlers. Everything here runs on the interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TAppFrameState.h"
#include "catalogue/TFileCheck.h"
#include "transfer/TInstallUpdateReport.h"
#include "transfer/TStringListPayload.h"

namespace korvel {

class TInstallOrUpdateInfo;

class TAppFrame;
class TKorvelApplication;
class TMainController;
class TVersion;
class TTaskControl;

// Above this many bytes in the download cache, the cache is emptied before an install or update.
inline constexpr std::uint64_t kCacheSizeLimit = 2000000000ULL;

// The file the validation report is written to, in the private temporary folder.
inline constexpr const char* kValidationReportName = "ValidationResult.txt";

// The application name of the client itself in every catalogue.
inline constexpr const char* kClientApplicationName = "KORVEL Connect";

class TApplicationOperations {
 public:
  explicit TApplicationOperations(TMainController& controller);

  // What a frame's button asks for, passed on to the operation below that carries it out.
  void HandleFrameRequest(const std::string& name, const TFrameRequest& request);

  // Frame callbacks.
  void StartUpdate(const std::string& name, const std::string& installedVersion,
                   const std::string& version);
  void StartInstall(const std::string& name, const std::string& version);
  void StartValidation(const std::string& name, const std::string& version);
  void CancelApplicationTasks(const std::string& name);
  void ShowChangeLog(const std::string& name, const std::string& installedVersion,
                     const std::string& version);
  void ShowValidationReport(const std::string& name);

  // Whether an update of application may start now (the client itself always may); shows the
  // refusal in runBasic.
  bool CanStartUpdate(TKorvelApplication& application, const std::string& version);
  // Starts the client's own update when it is pending, the network is there and nothing runs.
  void TrySelfUpdate();
  // Starts the unattended update of the application named on the command line; false when it
  // is in no loaded catalogue or lists no version.
  bool StartSilentUpdate();
  // Empties the download cache when it holds more than kCacheSizeLimit bytes.
  void ApplyCacheSizeLimit();

  // Message 7: starts the file swapper with the file to replace, the new file and, in runSilent,
  // "s"; then ends the program.
  void StartFileSwapper(const TStringListPayload& paths);
  // Message 21.
  void DoPublishInstallOrUpdateResult(const TInstallUpdateReport& report);
  // Message 22.
  void DoInstallKorvelApp(const std::string& name, const std::string& selectedVersion,
                          bool downloadResult, const std::string& setupFolder,
                          const std::string& resultMessage);
  // Message 16.
  void DoPublishValidationResult(const std::string& name, int downloadResult,
                                 const std::vector<std::unique_ptr<TFileCheck>>& foundFiles,
                                 const std::vector<std::unique_ptr<TFileCheck>>& missingFiles,
                                 const std::vector<std::unique_ptr<TFileCheck>>& wrongFiles);
  // Message 23.
  void DoDisplayVersionChange(int downloadResult, const std::string& localFile,
                              const std::string& name);

  // A worker of application ended without being terminated: its operation counts as failed.
  // Its tasks are terminated, its frame returns to idle as cancelled, and the unattended update
  // ends with exit code 1. Returns false when task belongs to no application.
  bool HandleWorkerEnded(const TTaskControl& task);

  // Writes the validation report of the application's last kept result; returns its path, or
  // an empty text when the application is unknown or the file cannot be written.
  std::string WriteValidationReport(const std::string& name);
  // The report's lines (without line ends).
  static std::vector<std::string> ValidationReportLines(const TKorvelApplication& application);

  // Replaces the decision whether an application's installation needs administrator rights
  // (tests: a root test process can write everywhere).
  void SetElevationCheckForTesting(std::function<bool(const TKorvelApplication&)> check);

 private:
  TKorvelApplication* FindApplication(const std::string& name) const;
  void SetFrameState(TAppFrame* frame, int updateType);
  // Starts the install worker and its package download worker for the application, keeps their
  // handles on it, and returns the request that wires both to the shared single-file worker.
  std::unique_ptr<TInstallOrUpdateInfo> StartInstallWorkers(TKorvelApplication& application,
                                                            const std::string& name);
  // Hands the request to the application's install worker, after making the folders it writes
  // into, and shows the frame's progress.
  void SendInstallRequest(TKorvelApplication& application,
                          std::unique_ptr<TInstallOrUpdateInfo> info, TAppFrame* frame);
  void ShowRunModeWarning(const std::string& text);
  // Updates the installation in folder, which the user cannot write, through the elevating
  // command (the unattended update of the chosen version, which installs into a new folder as
  // well), after the person agreed; the frame shows the run as busy and ends updated
  // (installed) or cancelled.
  void StartElevatedUpdate(const TKorvelApplication& application, TAppFrame* frame,
                           const std::string& folder, const std::string& version, bool install);
  // Installs a version that has no setup program file by file into a folder the person
  // chooses, through the install worker as an update into an empty folder.
  void StartFileInstall(TKorvelApplication& application, const TVersion& version, TAppFrame* frame);

  TMainController& m_controller;
  std::function<bool(const TKorvelApplication&)> m_elevationRequired;
};

}  // namespace korvel
