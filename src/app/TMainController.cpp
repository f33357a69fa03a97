#include "app/TMainController.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "app/ApplicationIcons.h"
#include "app/ProgressFigures.h"
#include "app/TApplicationOperations.h"
#include "app/TMessageDispatch.h"
#include "app/TRefreshCycle.h"
#include "app/UnattendedChannels.h"
#include "catalogue/TKorvelApplications.h"
#include "catalogue/VersionNumbers.h"
#include "common/ByteSizeText.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "common/TTerminalProgress.h"
#include "common/Translate.h"
#include "config/AppContext.h"
#include "config/Folders.h"
#include "config/TextCompare.h"
#include "engine/TFolderMaker.h"
#include "engine/TInstallUpdateTask.h"
#include "engine/TUpdateJournal.h"
#include "platform/FileIo.h"
#include "platform/FileVersion.h"
#include "platform/KnownFolders.h"
#include "startup/HiddenSettings.h"
#include "transfer/TDownloadFilesTask.h"
#include "transfer/TDownloadOneFileTask.h"
#include "transfer/TProgressReport.h"
#include "workers/TWorker.h"

namespace korvel {

namespace {

// Close action value reported in the close trace: a main window that is closed is hidden by
// default unless the program ends.
constexpr int kCloseActionHide = 1;

// A box text on one line for standard error: paragraph breaks become a blank, and the other
// controls of outside text (names, paths) are escaped so that they cannot drive the terminal.
std::string OneLine(const std::string& text) {
  std::string line;
  bool pendingBlank = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      pendingBlank = !line.empty();
      continue;
    }
    if (pendingBlank && c != ' ') line += ' ';
    pendingBlank = false;
    line += c;
  }
  return EscapeControls(line);
}

// Only the interactive modes may write the log-on start: an unattended run started from any
// build folder or script would otherwise make its own binary the one started at log-on.
void BringLogonStartInLine() {
  TConfiguration& configuration = AppContext::Configuration();
  configuration.ApplyRunAtLogon(configuration.AutoUpdate);
}

}  // namespace

TMainController::TMainController(TMainView& view, TRefreshTimer& timer, TDispatcher& dispatcher)
    : FView(view), FTimer(timer), FDispatcher(dispatcher) {
  FOmniEventMonitor = std::make_unique<TTaskMonitor>(FDispatcher);
  FOmniEventMonitor->OnTaskMessage = [this](TTaskControl& task, TOmniMessage& message) {
    OmniEventMonitorTaskMessage(task, message);
  };
  FRefreshCycle = std::make_unique<TRefreshCycle>(*this);
  FDispatch = std::make_unique<TMessageDispatch>(*this);
  FOperations = std::make_unique<TApplicationOperations>(*this);

  FTimer.Stop();
  FTimer.OnTick = [this] { FRefreshCycle->OnTimerTick(); };

  FAllowExit = !AppContext::Configuration().AutoUpdate;
  FClosingApplication = false;
  FNewsLoaded = false;
  FView.SetCaption(Caption());

  FDownloadOneFileTaskController = StartOneFileWorker();
  FDownloadManyFilesTaskController = StartBatchWorker();
  FKorvelServerManager = std::make_unique<TKorvelServerManager>();
  FKorvelServerManager->DownloadManyFilesTaskController = FDownloadManyFilesTaskController;

  FView.RestoreLayout();
  FTimer.SetInterval(kDefaultRefreshInterval);
}

TMainController::~TMainController() {
  FTimer.Stop();
  FTimer.OnTick = nullptr;
  // Workers go before the application objects that hold their handles and before the monitor
  // that delivers their messages.
  if (FAppsManager != nullptr) {
    for (int index = 0; index < FAppsManager->ApplicationCount(); ++index) {
      FAppsManager->Items(index)->TerminateRunningTasks();
    }
  }
  if (FKorvelServerManager) FKorvelServerManager->DownloadManyFilesTaskController.reset();
  for (auto* task : {&FDownloadOneFileTaskController, &FDownloadManyFilesTaskController}) {
    if (*task) (*task)->Terminate();
    task->reset();
  }
  FFrames.clear();
  FAppsManager = nullptr;
  FNewsManager = nullptr;
  FKorvelServerManager.reset();
  AppContext::FreeConfiguration();
}

std::shared_ptr<TTaskControl> TMainController::StartOneFileWorker() {
  return CreateTask(std::make_unique<TDownloadOneFileTask>(), "DownloadOneFile",
                    *FOmniEventMonitor);
}

std::shared_ptr<TTaskControl> TMainController::StartBatchWorker() {
  return CreateTask(std::make_unique<TDownloadFilesTask>(), "DownloadManyFiles",
                    *FOmniEventMonitor);
}

void TMainController::RecreateBatchWorker() {
  if (FDownloadManyFilesTaskController) FDownloadManyFilesTaskController->Terminate();
  FDownloadManyFilesTaskController = StartBatchWorker();
  FKorvelServerManager->DownloadManyFilesTaskController = FDownloadManyFilesTaskController;
}

void TMainController::RecreateOneFileWorker() {
  if (FDownloadOneFileTaskController) FDownloadOneFileTaskController->Terminate();
  FDownloadOneFileTaskController = StartOneFileWorker();
}

void TMainController::FinishInterruptedUpdates(TRunMode mode) {
  // Before anything else touches an installation or the cache (a clear-cache run would take
  // the roll-back copies with it), updates that a crash cut off are finished or undone.
  const std::string cache = GetKorvelCacheDir();
  if (cache.empty()) return;
  for (const auto& root :
       korvel::FinishInterruptedUpdates(WithTrailingSlash(cache) + kRollBackFolderName + "/")) {
    const std::string text = FormatText(MessageTexts().InterruptedUpdateFinished.c_str(), root);
    if (mode == runBasic) {
      ShowInfoMessage(text, MessageTexts().ApplicationTitle);
    } else if (mode == runSilentUpdate) {
      TellUnattended(text);
    } else {
      LogInfo(text);
    }
  }
}

void TMainController::GoMode(TRunMode mode, const TSilentUpdateConfig& silent) {
  FinishInterruptedUpdates(mode);
  switch (mode) {
    case runBasic:
      FAppRunMode = mode;
      BringLogonStartInLine();
      FTimer.Stop();
      FView.SetTrayIconVisible(true);
      FView.ShowWindowAndRaise();
      RefreshContent();
      break;
    case runSilent:
      FAppRunMode = mode;
      BringLogonStartInLine();
      FAllowExit = false;
      FView.HideWindow();
      FTimer.Start();
      FView.SetTrayIconVisible(true);
      RefreshContent();
      CloseQuery();
      Close();
      break;
    case runClearCache:
      FAppRunMode = mode;
      FAllowExit = true;
      FView.HideWindow();
      ClearCacheFolder(GetKorvelCacheDir());
      CloseAndTerminate(0);
      break;
    case runSilentUpdate: {
      FAppRunMode = mode;
      FAllowExit = true;
      // Only one job runs in this mode; the periodic refresh would start it a second time.
      FTimer.Stop();
      FView.HideWindow();
      FView.SetTrayIconVisible(false);
      TSilentUpdateConfig config = silent;
      if (!config.UpdateLocation.empty() && config.UpdateLocation.back() != '/') {
        config.UpdateLocation += '/';
      }
      m_unattendedStart = std::chrono::steady_clock::now();
      m_outcome = TUnattendedOutcome();
      m_outcome.Application = config.ApplicationName;
      m_outcome.Channel = config.ServerName;
      m_outcome.Folder = config.UpdateLocation;
      FKorvelServerManager->SetSilentUpdateConfig(config);
      const std::vector<std::string> channels = UnattendedChannels();
      if (std::none_of(channels.begin(), channels.end(), [&](const std::string& name) {
            return SameTextTrimmed(name, config.ServerName);
          })) {
        std::string known;
        for (const std::string& name : channels) known += (known.empty() ? "" : ", ") + name;
        FailUnattendedRun(
            FormatText(TranslateText("There is no channel %s. The channels are: %s.").c_str(),
                       config.ServerName, known),
            ErrorKind::kNoSuchChannel);
        break;
      }
      if (!config.UpdateLocation.empty() && !config.DryRun) {
        // A folder that cannot be made shows up as the update's own failure; the ones made
        // here go again when the run fails. A dry run makes none.
        TFolderMaker maker;
        maker.Ensure(config.UpdateLocation);
        m_createdFolders = maker.Created();
      }
      if (config.Talk == TUnattendedTalk::Verbose) {
        TellUnattended(
            FormatText(TranslateText("Fetching the catalogue of %s").c_str(), config.ServerName));
      }
      Refresh();
      break;
    }
    default:
      throw std::runtime_error(MessageTexts().UnknownParameterType);
  }
}

void TMainController::HandOver(std::int64_t modeValue, bool startupComplete) {
  if (FAppRunMode == runSilentUpdate || FAppRunMode == runClearCache) {
    // A one-job run keeps its job: switching it to a window would drop the update half-way
    // (and no window ends it), clearing the cache would pull files from under it.
    LogInfoFmt("Hand-over of mode %d ignored: this copy runs unattended",
               static_cast<int>(modeValue));
    return;
  }
  if (!startupComplete) {
    // The running copy is still starting (its welcome dialog may be up): only bring it forward.
    FView.ShowWindowAndRaise();
    return;
  }
  if (modeValue < runBasic || modeValue > runSilentUpdate) {
    throw std::runtime_error(MessageTexts().InvalidParameterReceived);
  }
  GoMode(static_cast<TRunMode>(modeValue));
}

void TMainController::RefreshContent() { FRefreshCycle->RefreshContent(); }

void TMainController::Refresh() { FRefreshCycle->Refresh(); }

void TMainController::ShowMainWindow() {
  if (FAppRunMode != runSilentUpdate) FAppRunMode = runBasic;
  FTimer.Stop();
  FView.ShowWindowAndRaise();
  // Showing the window tells the user everything new.
  FKorvelServerManager->NewNewsAvailable = false;
  FKorvelServerManager->NewUpdatesAvailable = false;
  FView.UpdateTrayIcon(false);
}

void TMainController::HideToTray() {
  if (FAppRunMode != runSilentUpdate) FAppRunMode = runSilent;
  FView.HideWindow();
  FTimer.SetInterval(FRefreshCycle->DefaultInterval());
  if (FAppRunMode != runSilentUpdate) FTimer.Start();
  FView.UpdateTrayIcon(FKorvelServerManager->NewNewsAvailable ||
                       FKorvelServerManager->NewUpdatesAvailable);
}

bool TMainController::CloseQuery() {
  // A close that only hides the window leaves running work alone; stopping an update because
  // the window went to the tray would throw the user's work away.
  const bool ends = FIsShuttingDown || FAllowExit || FTerminating;
  if (!ends) return true;
  if (FAppsManager != nullptr) {
    for (int index = 0; index < FAppsManager->ApplicationCount(); ++index) {
      FAppsManager->Items(index)->TerminateRunningTasks();
    }
    FClosingApplication = true;
  }
  return true;
}

bool TMainController::Close() {
  SaveLayout();
  if (FAppRunMode == runBasic) FView.SaveNewsReadState(false);
  DebugTraceFmt("FormClose: IsShuttingDown=%d; AllowExit=%d; Action=%d", FIsShuttingDown ? 1 : 0,
                FAllowExit ? 1 : 0, kCloseActionHide);
  if (!FIsShuttingDown && !FAllowExit && !FTerminating) {
    HideToTray();
    return false;
  }
  FView.ClearNewsList();
  return true;
}

void TMainController::CloseAndTerminate(int exitCode) {
  if (FTerminated) return;
  FTerminating = true;
  FTimer.Stop();
  CloseQuery();
  Close();
  FTerminated = true;
  if (exitCode != 0) FExitCode = exitCode;
  FView.QuitEventLoop(FExitCode);
}

void TMainController::SaveLayout() {
  FView.SaveLayout();
  if (FAppRunMode != runSilentUpdate) AppContext::Configuration().WriteConfigData();
}

void TMainController::ClearCacheFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::filesystem::path directory(folder);
  if (folder.back() != '/') directory = directory.parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) return;
  directory = std::filesystem::absolute(directory, error);
  if (error || directory == directory.root_path()) return;
  std::string text = directory.string();
  if (text.back() != '/') text += '/';
  DeleteDirectoryTree(text);
}

bool TMainController::IsBusy() const {
  if (FAppsManager == nullptr) return false;
  for (int index = 0; index < FAppsManager->ApplicationCount(); ++index) {
    const TKorvelApplication* application = FAppsManager->Items(index);
    if (application->DownloadFilesTask || application->ValidationTask ||
        application->InstallUpdateTask) {
      return true;
    }
  }
  return false;
}

bool TMainController::CanOpenConfiguration() const {
  return !IsBusy() && FKorvelServerManager->RunState() != rsDownloading;
}

void TMainController::ConfigurationClosed(bool settingsChanged, bool credentialsChanged) {
  if (settingsChanged) {
    AppContext::Configuration().LoadConfigData();
    FAllowExit = !AppContext::Configuration().AutoUpdate;
    BringLogonStartInLine();
  }
  if (credentialsChanged) {
    FAppsManager = &FKorvelServerManager->Applications();
    FApplicationsLoaded = BuildApplicationList();
  }
}

bool TMainController::IsSelfUpdatePending() const {
  if (FAppsManager == nullptr) return false;
  const TKorvelApplication* client = FAppsManager->GetApplicationByName(kClientApplicationName);
  if (client == nullptr) return false;
  return CompareVersions(client->InstalledVersion(), client->LatestVersionFromXml()) ==
         vcSecondIsNewer;
}

std::string TMainController::Caption() const {
  return MessageTexts().ApplicationTitle + " - " + GetFileVersionString(ExecutablePath());
}

TAppFrame* TMainController::FindFrame(const std::string& appName) const {
  for (TAppFrame* frame : FFrames) {
    if (frame != nullptr && SameTextTrimmed(frame->AppName(), appName)) return frame;
  }
  return nullptr;
}

void TMainController::LoadUpdatesFromXML() {
  FKorvelServerManager->LoadUpdatesFromXML(FAppsManager, FNewsManager, FAppRunMode);
}

void TMainController::LoadContent() {
  FNewsLoaded = FView.FillNewsList(FNewsManager);
  FView.ProcessPendingEvents();
  FApplicationsLoaded = BuildApplicationList();
}

bool TMainController::BuildApplicationList() {
  if (IsBusy() || FAppsManager == nullptr) return false;
  DownloadApplicationIcons(*FAppsManager);
  std::vector<TKorvelApplication*> ordered;
  int captionCount = 0;
  if (FKorvelServerManager->IsInReleaseMode()) {
    if (TKorvelApplication* client = FAppsManager->GetApplicationByName(kClientApplicationName)) {
      ordered.push_back(client);
    }
    captionCount = 1;
  } else {
    // The client's own entry first, then the others in catalogue order; with several entries
    // of the client's name, the last one in the catalogue leads.
    TKorvelApplication* client = nullptr;
    std::vector<TKorvelApplication*> others;
    for (int index = FAppsManager->ApplicationCount() - 1; index >= 0; --index) {
      TKorvelApplication* application = FAppsManager->Items(index);
      if (client == nullptr && SameTextTrimmed(application->Name, kClientApplicationName)) {
        client = application;
      } else {
        others.insert(others.begin(), application);
      }
    }
    if (client != nullptr) ordered.push_back(client);
    ordered.insert(ordered.end(), others.begin(), others.end());
    captionCount = FAppsManager->ApplicationCount();
  }
  FFrames.clear();
  FFrames = FView.RebuildApplicationFrames(ordered, captionCount);
  return true;
}

void TMainController::TellUnattended(const std::string& text) {
  if (FKorvelServerManager->SilentUpdateConfig().Talk == TUnattendedTalk::Quiet) return;
  WriteUnattendedLine(text);
}

void TMainController::WriteUnattendedLine(const std::string& text) {
  if (m_progressBar) m_progressBar->EndLine();
  const std::string line = MessageTexts().ApplicationTitle + ": " + OneLine(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void TMainController::FailUnattendedRun(const std::string& text, const std::string& kind) {
  if (FTerminated) return;
  // Errors are told also to a quiet run.
  WriteUnattendedLine(text);
  const TSilentUpdateConfig& silent = FKorvelServerManager->SilentUpdateConfig();
  LogInfoFmt("Unattended update of %s from %s into %s failed: %s (error kind %s)",
             silent.ApplicationName, silent.ServerName, silent.UpdateLocation, OneLine(text), kind);
  // A script that retries must find the disk as before the failed run, not a trail of empty
  // folders; a folder somebody filled meanwhile stays.
  TFolderMaker::RemoveEmpty(m_createdFolders);
  m_createdFolders.clear();
  // No box, whatever presenter is installed: the run is unattended, nobody would answer it.
  m_outcome.Status = TUnattendedStatus::Failed;
  // What a cancelled operation reports (a roll-back, a broken-off transfer) is the cancel's doing.
  m_outcome.Kind = m_cancelRequested ? ErrorKind::kCancelled : kind;
  m_outcome.Message = text;
  EndUnattendedRun(1);
}

void TMainController::FinishUnattendedRun(const TChangeSummary& changes) {
  const TSilentUpdateConfig& silent = FKorvelServerManager->SilentUpdateConfig();
  m_outcome.Changes = changes;
  const bool current =
      !m_outcome.NewVersion.empty() && m_outcome.PreviousVersion == m_outcome.NewVersion;
  m_outcome.Status = current ? TUnattendedStatus::Current : TUnattendedStatus::Updated;
  LogInfoFmt("Unattended update of %s from %s into %s finished: the folder holds %s%s",
             silent.ApplicationName, silent.ServerName, silent.UpdateLocation, m_outcome.NewVersion,
             std::string(current ? ", as it did before" : ""));
  if (silent.Talk == TUnattendedTalk::Verbose) {
    TellUnattended(
        current ? FormatText(TranslateText("%s %s was already installed in %s.").c_str(),
                             silent.ApplicationName, m_outcome.NewVersion, silent.UpdateLocation)
                : FormatText(TranslateText("%s %s is installed in %s.").c_str(),
                             silent.ApplicationName, m_outcome.NewVersion, silent.UpdateLocation));
  }
  EndUnattendedRun(0);
}

void TMainController::FinishUnattendedDryRun(const TChangeSummary& changes) {
  m_outcome.Changes = changes;
  m_outcome.DryRun = true;
  const bool nothing = changes.Added.empty() && changes.Replaced.empty() && changes.Removed.empty();
  m_outcome.Status = nothing ? TUnattendedStatus::Current : TUnattendedStatus::Pending;
  LogInfoFmt(
      "Dry run of the unattended update of %s to %s: %d new, %d replaced, %d removed, %d "
      "file(s) to download",
      m_outcome.Application, m_outcome.NewVersion, static_cast<int>(changes.Added.size()),
      static_cast<int>(changes.Replaced.size()), static_cast<int>(changes.Removed.size()),
      static_cast<int>(changes.DownloadFiles));
  if (!FKorvelServerManager->SilentUpdateConfig().Json) {
    std::string text;
    for (const std::string& path : changes.Added) text += "add      " + path + "\n";
    for (const std::string& path : changes.Replaced) text += "replace  " + path + "\n";
    for (const std::string& path : changes.Removed) text += "remove   " + path + "\n";
    // Exact bytes for a script, the rounded figure for a person when they differ.
    std::string size = ByteSizeText(changes.DownloadBytes);
    if (changes.DownloadBytes >= 1000)
      size += " (" + std::to_string(changes.DownloadBytes) + " bytes)";
    text +=
        FormatText(TranslateText("%s %s: %d file(s) to download, %s; nothing was changed.").c_str(),
                   m_outcome.Application, m_outcome.NewVersion,
                   static_cast<int>(changes.DownloadFiles), size) +
        "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  EndUnattendedRun(0);
}

void TMainController::EndUnattendedRun(int exitCode) {
  m_progressBar.reset();
  m_outcome.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m_unattendedStart).count();
  if (FKorvelServerManager->SilentUpdateConfig().Json) {
    const std::string json = OutcomeJson(m_outcome) + "\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
  }
  if (exitCode != 0) FExitCode = exitCode;
  CloseAndTerminate(exitCode);
}

void TMainController::CancelUnattendedRun() {
  if (FTerminated || FAppRunMode != runSilentUpdate) return;
  LogInfo("Unattended update: stop signal received");
  m_cancelRequested = true;
  if (IsBusy()) {
    for (int index = 0; index < FAppsManager->ApplicationCount(); ++index) {
      FAppsManager->Items(index)->CancelRunningTasks();
    }
    return;
  }
  FailUnattendedRun(TranslateText("The update was stopped before it changed anything."),
                    ErrorKind::kCancelled);
}

void TMainController::NoteUnattendedVersions(const std::string& previous,
                                             const std::string& target) {
  m_outcome.PreviousVersion = previous == kNoVersion ? std::string() : previous;
  m_outcome.NewVersion = target;
  if (FKorvelServerManager->SilentUpdateConfig().Talk != TUnattendedTalk::Verbose) return;
  TellUnattended(
      m_outcome.PreviousVersion.empty()
          ? FormatText(TranslateText("Installing %s %s").c_str(), m_outcome.Application, target)
          : FormatText(TranslateText("Updating %s from %s to %s").c_str(), m_outcome.Application,
                       m_outcome.PreviousVersion, target));
}

void TMainController::ReportUnattendedProgress(const TProgressReport& report) {
  if (FKorvelServerManager->SilentUpdateConfig().Talk != TUnattendedTalk::Verbose) return;
  int percent = -1;
  if (report.TotalBytes > 0) {
    percent = static_cast<int>(std::min<std::uint64_t>(report.DoneBytes, report.TotalBytes) * 100 /
                               report.TotalBytes);
  } else if (report.MaxStep > 0) {
    percent = std::clamp(report.Step * 100 / report.MaxStep, 0, 100);
  }
  const std::string line =
      ProgressLine(report) + (percent >= 0 ? " " + std::to_string(percent) + "%" : "");
  if (::isatty(STDERR_FILENO) == 1) {
    if (!m_progressBar) m_progressBar = std::make_unique<TTerminalProgress>(stderr);
    m_progressBar->Show(line, percent == 100);
    return;
  }
  // In a log, one line per phase and per percent; the figures of speed and time left change
  // with every report and would make a line of each.
  const std::string key = report.SetupName + "\n" + std::to_string(percent);
  if (key == m_lastProgressLine) return;
  m_lastProgressLine = key;
  TellUnattended(line);
}

void TMainController::OmniEventMonitorTaskMessage(TTaskControl& task, TOmniMessage& message) {
  // Deliveries still queued when the program was told to end are dropped with their payloads.
  if (FTerminated) return;
  FDispatch->OmniEventMonitorTaskMessage(task, message);
}

}  // namespace korvel
