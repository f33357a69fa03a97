// The main window's behaviour without the toolkit: creation and destruction of the long-lived
// workers and the server manager, the run modes, the close protocol, showing and hiding, and the
// unattended update's exit code. The refresh cycle, the worker-message dispatch and the
// per-application operations are collaborating classes; this class owns them and the state they
// share. Everything here runs on the interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/TAppFrame.h"
#include "app/TMainView.h"
#include "app/TRefreshTimer.h"
#include "app/TUnattendedOutcome.h"
#include "servers/TKorvelServerManager.h"
#include "startup/TRunMode.h"
#include "workers/TDispatcher.h"
#include "workers/TTaskControl.h"
#include "workers/TTaskMonitor.h"
#include "workers/TaskPayload.h"

namespace korvel {

class TApplicationOperations;
class TKorvelApplications;
class TKorvelNews;
class TMessageDispatch;
class TProgressReport;
class TTerminalProgress;
class TRefreshCycle;

class TMainController {
 public:
  // The creation steps of the main window that are not visual: the worker monitor (delivering
  // through dispatcher), the single-file and batch download workers, the server manager, AllowExit
  // from the configuration, the layout and the refresh interval. The view, timer and dispatcher
  // must outlive the controller. The first-run welcome dialog is the window's own business.
  TMainController(TMainView& view, TRefreshTimer& timer, TDispatcher& dispatcher);
  // Terminates every worker (waiting for them), frees the server manager and the configuration.
  ~TMainController();
  TMainController(const TMainController&) = delete;
  TMainController& operator=(const TMainController&) = delete;

  // Finishes or undoes the updates a crash interrupted and tells the user as the mode allows.
  void FinishInterruptedUpdates(TRunMode mode);
  // Enters a run mode; silent carries the three arguments of runSilentUpdate. The interactive
  // modes bring the log-on start in line with automatic checking; the unattended ones leave it
  // alone. Throws std::runtime_error("Unknown parameter type.") for a value outside the four
  // modes.
  void GoMode(TRunMode mode, const TSilentUpdateConfig& silent = {});
  // A second copy's request. Ignored (only logged) in runSilentUpdate and runClearCache, whose
  // mode never changes. Before start-up is complete it only shows the window; otherwise enters
  // the mode. Throws std::runtime_error("Invalid parameter received.") outside 0..3.
  void HandOver(std::int64_t modeValue, bool startupComplete);

  // Loads what is on disk, fills the lists, and starts a self-update or a first download.
  void RefreshContent();
  // The Refresh action (also the first step of the unattended update).
  void Refresh();

  void ShowMainWindow();
  void HideToTray();

  // Close protocol. CloseQuery always allows the close; when the close will end the program
  // (shutting down, AllowExit, or CloseAndTerminate) it asks every application to terminate its
  // tasks and marks the application as closing; a close that only hides leaves work running.
  // Close saves the layout, and returns true when the program should end, false when the
  // window was only hidden to the tray.
  bool CloseQuery();
  bool Close();
  // Marks the session as ending, runs the close protocol and ends the event loop with exitCode
  // (the exit code of the unattended update wins when it is already a failure).
  void CloseAndTerminate(int exitCode = 0);

  // The Configuration action may open its dialog: not while an operation or a download runs.
  bool CanOpenConfiguration() const;
  // After the configuration dialog: settingsChanged reloads the configuration and AllowExit;
  // credentialsChanged takes the application list anew and rebuilds the frames.
  void ConfigurationClosed(bool settingsChanged, bool credentialsChanged);

  // Deletes the cache folder tree below folder (nothing when it does not exist or is a root).
  void ClearCacheFolder(const std::string& folder);

  // True while any application runs a package download, validation or install worker.
  bool IsBusy() const;
  // True while the catalogue lists "KORVEL Connect" in a version above the installed one.
  bool IsSelfUpdatePending() const;

  TRunMode AppRunMode() const { return FAppRunMode; }
  bool AllowExit() const { return FAllowExit; }
  // The user session ends: a later close is not turned into hiding.
  void SetShuttingDown() { FIsShuttingDown = true; }

  TKorvelServerManager& KorvelServerManager() { return *FKorvelServerManager; }
  // Update, install, validation, change log and the handlers of their results.
  TApplicationOperations& Operations() { return *FOperations; }
  // 0 unless the unattended update failed (then 1).
  int ExitCode() const { return FExitCode; }
  // "KORVEL Connect - <four-part version of the running executable>".
  std::string Caption() const;

  // --- Used by the collaborating classes (and by tests that drive them directly). ---

  TMainView& View() { return FView; }
  TRefreshTimer& RefreshTimer() { return FTimer; }
  TTaskMonitor& Monitor() { return *FOmniEventMonitor; }
  TRefreshCycle& RefreshCycle() { return *FRefreshCycle; }
  TMessageDispatch& MessageDispatch() { return *FDispatch; }
  // The application list and the feed object of the last load (not owned); null before it.
  TKorvelApplications* AppsManager() const { return FAppsManager; }
  TKorvelNews* NewsManager() const { return FNewsManager; }
  // The shared single-file download worker and the long-lived batch download worker.
  std::shared_ptr<TTaskControl> DownloadOneFileTaskController() const {
    return FDownloadOneFileTaskController;
  }
  std::shared_ptr<TTaskControl> DownloadManyFilesTaskController() const {
    return FDownloadManyFilesTaskController;
  }
  // Replaces a batch worker that died (its batch will never be answered).
  void RecreateBatchWorker();
  // Replaces a single-file worker that died.
  void RecreateOneFileWorker();
  // Set by every close request; the result handlers then skip their final steps.
  bool ClosingApplication() const { return FClosingApplication; }
  bool NewsLoaded() const { return FNewsLoaded; }
  bool ApplicationsLoaded() const { return FApplicationsLoaded; }
  // True once CloseAndTerminate ran (the event loop has been asked to end).
  bool Terminated() const { return FTerminated; }

  // The frame showing the application of that name (SameTextTrimmed), or null.
  TAppFrame* FindFrame(const std::string& appName) const;
  // Loads the catalogues and feeds on disk into the application list and the feed object.
  void LoadUpdatesFromXML();
  // Fills the News list and builds the application list.
  void LoadContent();
  // Rebuilds the application frames; false (and nothing done) while busy or without a list.
  bool BuildApplicationList();

  // Ends the unattended update as failed with an error kind (ErrorKind): one line with text on
  // standard error (never a box), the folders the run made taken away again when empty, the
  // JSON outcome when asked for, then exit code 1.
  void FailUnattendedRun(const std::string& text, const std::string& kind);
  // Ends the unattended update as succeeded (exit code 0): updated, or current when the folder
  // already held the version.
  void FinishUnattendedRun(const TChangeSummary& changes);
  // Ends a dry run (exit code 0): prints what the update would change (on standard output unless
  // the JSON outcome carries it); current or pending.
  void FinishUnattendedDryRun(const TChangeSummary& changes);
  // A stop signal during the unattended update: a running operation is cancelled (it rolls back
  // and ends the run as cancelled); before one runs the run ends as cancelled at once.
  void CancelUnattendedRun();
  // The unattended update goes from the version in its folder to target.
  void NoteUnattendedVersions(const std::string& previous, const std::string& target);
  // A worker's progress during the unattended update, told on standard error with --verbose.
  void ReportUnattendedProgress(const TProgressReport& report);
  // What the unattended update ended with (or has found out so far).
  const TUnattendedOutcome& UnattendedOutcome() const { return m_outcome; }

  // The monitor's message handler (what the dispatch class receives).
  void OmniEventMonitorTaskMessage(TTaskControl& task, TOmniMessage& message);

 private:
  void SaveLayout();
  // Says text on standard error, one line, unless the run is to be quiet.
  void TellUnattended(const std::string& text);
  // The same whatever the run was asked to say: errors are always told.
  void WriteUnattendedLine(const std::string& text);
  void EndUnattendedRun(int exitCode);
  std::shared_ptr<TTaskControl> StartOneFileWorker();
  std::shared_ptr<TTaskControl> StartBatchWorker();

  TMainView& FView;
  TRefreshTimer& FTimer;
  TDispatcher& FDispatcher;
  std::unique_ptr<TTaskMonitor> FOmniEventMonitor;
  std::unique_ptr<TKorvelServerManager> FKorvelServerManager;
  std::shared_ptr<TTaskControl> FDownloadOneFileTaskController;
  std::shared_ptr<TTaskControl> FDownloadManyFilesTaskController;
  std::unique_ptr<TRefreshCycle> FRefreshCycle;
  std::unique_ptr<TMessageDispatch> FDispatch;
  std::unique_ptr<TApplicationOperations> FOperations;
  TKorvelApplications* FAppsManager = nullptr;
  TKorvelNews* FNewsManager = nullptr;
  std::vector<TAppFrame*> FFrames;
  bool FNewsLoaded = false;
  bool FApplicationsLoaded = false;
  TRunMode FAppRunMode = runBasic;
  bool FAllowExit = false;
  bool FIsShuttingDown = false;
  bool FClosingApplication = false;
  bool FTerminating = false;
  bool FTerminated = false;
  int FExitCode = 0;
  TUnattendedOutcome m_outcome;
  std::vector<std::string> m_createdFolders;  // by the unattended update, parents first
  std::chrono::steady_clock::time_point m_unattendedStart;
  std::string m_lastProgressLine;
  bool m_cancelRequested = false;  // a stop signal came; the run's failure is the cancel
  std::unique_ptr<TTerminalProgress> m_progressBar;  // --verbose on a terminal
};

}  // namespace korvel
