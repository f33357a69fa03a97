/*
 * Carries out what application frames ask for: update, install, validate, cancel, and show change
 * logs or reports. HandleFrameRequest picks a Start method, which looks the application and its
 * frame up by name, checks preconditions, creates the worker tasks, fills a request object and
 * sends it. Results come back to the DoPublish, DoInstall and DoDisplay methods, which end the
 * tasks, set the frame's state and tell the person or the unattended run. A successful update
 * normally goes on to a validation, which may start a repair. The frame's AppRunMode and
 * CancelState link these steps, so they are read before a new operation starts.
 */
#include "app/TApplicationOperations.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/Elevation.h"
#include "app/InstallRegistration.h"
#include "app/TAppFrame.h"
#include "app/TMainController.h"
#include "app/TUnattendedOutcome.h"
#include "catalogue/SafePaths.h"
#include "catalogue/TKorvelApplications.h"
#include "catalogue/VersionNumbers.h"
#include "common/BuildSettings.h"
#include "common/FileUtils.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/PathWalker.h"
#include "common/ShellTools.h"
#include "common/Translate.h"
#include "config/AppContext.h"
#include "config/Folders.h"
#include "config/NetworkUtils.h"
#include "config/ProcessUtils.h"
#include "config/TextCompare.h"
#include "engine/TInstallUpdateTask.h"
#include "engine/TValidationTask.h"
#include "engine/TViewVersionChangeTask.h"
#include "platform/FileVersion.h"
#include "platform/KnownFolders.h"
#include "transfer/TDownloadFilesTask.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TValidationReport.h"
#include "transfer/TViewVersionChangeFileReport.h"
#include "transfer/TaskMessages.h"
#include "workers/TWorker.h"

namespace korvel {

namespace {

// The list has the same name on the server, after the version's folder, and in the user's data,
// after the application's folder. StartUpdate, StartInstall, StartFileInstall and StartValidation
// build both paths from it.
constexpr const char* kValidityListName = "ValidityCheck.xml";
constexpr const char* kBetaChannelName = "Connect-Beta";
constexpr const char* kSetupArgument = "/noextras";
// What ShellLaunch returns at most when a launch failed.
constexpr int kLaunchFailedLimit = 32;

// The folder of a version on its server, with a trailing separator (empty stays empty).
std::string ServerFolder(const TVersion* version) {
  // A null version gives an empty folder, so callers can append a file name without checking
  // first.
  return version == nullptr ? std::string() : ServerFolderOf(version->ServerLocation);
}

// An empty folder is skipped, so the result of FolderOf for a bare file name can be passed
// straight in. The error code overload keeps a failed creation from throwing; the failure is not
// reported here.
void CreateFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

// The result keeps its trailing slash: "/data/app/list.xml" gives "/data/app/", and "list.xml"
// gives an empty string.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The extension of the last component of a server path ('\' counts as a separator), dot
// included; empty when there is none.
std::string ExtensionOf(const std::string& serverPath) {
  // The name is cut off before the dot is searched, so a dot in a folder does not count:
  // "v1.2/readme" gives an empty string, while "v1.2\notes.rtf" gives ".rtf".
  const auto separator = serverPath.find_last_of("/\\");
  const std::string name =
      separator == std::string::npos ? serverPath : serverPath.substr(separator + 1);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Where the client keeps the validity list of the application's installed version.
std::string StoredValidityList(const TKorvelApplication& application) {
  // The application's name becomes a folder here, so each operation that uses this path first
  // checks the name with IsSafeFileName.
  return GetUserDataFolder() + application.Name + '/' + kValidityListName;
}

// A path that cannot be examined counts as not existing, because the error code overload returns
// false instead of throwing.
bool Exists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

// What a failed install, update or repair tells the person: that it failed, why, and what state
// the folder is in. presentVersion is the version installed now ("" or kNoVersion: unknown).
std::string FailureText(const TInstallUpdateReport& report, bool repair,
                        const std::string& presentVersion) {
  // The text has up to three parts separated by blank lines: what failed, the worker's reason if
  // there is one, and the state of the folder. The last part is left out when neither a version
  // nor a folder is known.
  const TMessageTexts& texts = MessageTexts();
  std::string folder = report.AppRoot;
  // The trailing slash is dropped for display, so "/opt/app/" is shown as "/opt/app". The size
  // check keeps the root folder "/" from becoming empty.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string text;
  if (report.AppRunMode == aInstallFiles) {
    text = FormatText(texts.InstallFailed.c_str(), report.AppName, report.AppSelectedVersion);
  } else if (repair) {
    text = FormatText(texts.RepairFailed.c_str(), report.AppName);
  } else {
    text = FormatText(texts.UpdateFailed.c_str(), report.AppSelectedVersion);
  }
  if (!report.InstallOrUpdateResultMessage.empty())
    text += kBlankLine + report.InstallOrUpdateResultMessage;
  std::string state;
  // RestoreFailed has to be tested first: after a failed roll-back, the later texts, which say
  // that nothing was installed or nothing changed, would be untrue. The version is preferred to
  // the folder when it is known.
  if (report.RestoreFailed) {
    state = FormatText(texts.RestoreIncomplete.c_str(), folder);
  } else if (report.AppRunMode == aInstallFiles) {
    state = FormatText(texts.NothingInstalled.c_str(), folder);
  } else if (!presentVersion.empty() && presentVersion != kNoVersion) {
    state = FormatText(texts.VersionUnchanged.c_str(), report.AppName, presentVersion);
  } else if (!folder.empty()) {
    state = FormatText(texts.FolderUnchanged.c_str(), folder);
  }
  return state.empty() ? text : text + kBlankLine + state;
}

// Chooses the state that takes a frame out of its operation when the worker ended without a
// result. Both validation modes end as a completed validation, and every mode not listed, aRepair
// included, ends as a cancelled update.
TUpdateType CancelledStateFor(const TAppFrame& frame) {
  switch (frame.AppRunMode()) {
    case aFrameInstall:
      return utCancelledInstall;
    case aValidate:
    case aValidateAndRepair:
      return utValidateComplete;
    default:
      return utCancelledUpdate;
  }
}

}  // namespace

// The elevation check is held as a function so that SetElevationCheckForTesting can replace it.
// StartUpdate and TrySelfUpdate go through the member, while StartFileInstall asks about the
// chosen folder with a separate function.
TApplicationOperations::TApplicationOperations(TMainController& controller)
    : m_controller(controller), m_elevationRequired(IsElevationRequiredFor) {}

void TApplicationOperations::SetElevationCheckForTesting(
    std::function<bool(const TKorvelApplication&)> check) {
  m_elevationRequired = std::move(check);
}

// Returns null both when there is no application list and when the name is not in it. The pointer
// must not be kept across calls that process window events, since a refresh may replace the
// application objects meanwhile; look it up again by name.
TKorvelApplication* TApplicationOperations::FindApplication(const std::string& name) const {
  TKorvelApplications* applications = m_controller.AppsManager();
  return applications == nullptr ? nullptr : applications->GetApplicationByName(name);
}

// Accepts a null frame, so callers can pass on the result of FindFrame unchecked. That matters in
// runs where an application has no frame.
void TApplicationOperations::SetFrameState(TAppFrame* frame, int updateType) {
  if (frame != nullptr) frame->UpdateUI(static_cast<TUpdateType>(updateType));
}

// Shows the text only in the runBasic mode. In other modes nothing appears, so the unattended
// paths must report their failure through FailUnattendedRun as well.
void TApplicationOperations::ShowRunModeWarning(const std::string& text) {
  if (m_controller.AppRunMode() == runBasic)
    ShowWarningMessage(text, MessageTexts().ApplicationTitle);
}

void TApplicationOperations::ApplyCacheSizeLimit() {
  // The limit is a trigger and not a size to trim to: once the files together exceed
  // kCacheSizeLimit, the whole cache folder is handed over for clearing and the walk stops. A
  // total equal to the limit leaves the cache alone. StartUpdate and StartInstall call this before
  // they create workers, so the files of the new download are not yet in the folder.
  const std::string cache = GetKorvelCacheDir();
  std::error_code error;
  if (cache.empty() || !std::filesystem::is_directory(cache, error)) return;
  std::uint64_t total = 0;
  TPathWalker walker(cache, TPWOptions{pwoPreserveCase});
  while (walker.Next()) {
    if (walker.Current().IsDirectory()) continue;
    total += static_cast<std::uint64_t>(walker.Current().Size());
    if (total > kCacheSizeLimit) {
      m_controller.ClearCacheFolder(cache);
      return;
    }
  }
}

bool TApplicationOperations::CanStartUpdate(TKorvelApplication& application, const std::string&) {
  // The client passes at once. The checks below would otherwise stop its own update, because a
  // self-update is pending and because the client itself is a running process.
  if (SameTextTrimmed(application.Name, kClientApplicationName)) return true;
  const TMessageTexts& texts = MessageTexts();
  if (m_controller.IsSelfUpdatePending()) {
    ShowRunModeWarning(
        FormatText(texts.InstallingDisabled.c_str(), std::string(kClientApplicationName)));
    return false;
  }
  std::string processName;
  // HasRunningProcess fills in processName, which the warning then shows, so the person knows
  // which program to close.
  if (application.HasRunningProcess(processName)) {
    ShowRunModeWarning(FormatText(texts.InstanceRunning.c_str(), processName));
    return false;
  }
  return true;
}

// Starts an update, or the repair of an installation, after a chain of checks: usable name, cache
// limit, administrator rights, then pending self-update and running processes. Each refusal puts
// the frame in utCancelledUpdate, since the frame disabled its controls when the button was
// pressed. In a silent update the checks for rights and running processes are skipped, and folder
// and credentials come from the unattended configuration.
void TApplicationOperations::StartUpdate(const std::string& name,
                                         const std::string& installedVersion,
                                         const std::string& version) {
  TKorvelApplication* application = FindApplication(name);
  if (application == nullptr) return;
  TAppFrame* frame = m_controller.FindFrame(name);
  const bool unattended = m_controller.AppRunMode() == runSilentUpdate;
  // The name becomes a folder of the user's data: a catalogue must not steer it elsewhere.
  if (!IsSafeFileName(TrimText(application->Name))) {
    // The frame and the unattended run are told separately: the frame has to leave its busy state,
    // and the unattended run has to end with a reason of its own.
    SetFrameState(frame, utCancelledUpdate);
    if (unattended) {
      m_controller.FailUnattendedRun(
          FormatText(MessageTexts().UnusableApplicationName.c_str(), application->Name),
          ErrorKind::kServer);
    }
    return;
  }
  ApplyCacheSizeLimit();
  // Only an attended run may ask for administrator rights. The process that StartElevatedUpdate
  // launches is itself an unattended update, so asking again there would start yet another one.
  if (!unattended && m_elevationRequired(*application)) {
    if (SameTextTrimmed(application->Name, kClientApplicationName)) {
      // Its own update would restart the client from the run with administrator rights, and
      // the client never runs as root: an administrator updates it.
      SetFrameState(frame, utCancelledUpdate);
      ShowRunModeWarning(FormatText(TranslateText("%s is installed in a folder you cannot change. "
                                                  "Please ask an administrator to update it.")
                                        .c_str(),
                                    std::string(kClientApplicationName)));
      return;
    }
    // The false at the end says that this is an update, so a refusal gives utCancelledUpdate and
    // success gives utUpdateComplete.
    StartElevatedUpdate(*application, frame, application->InstalledFilesLocation(), version, false);
    return;
  }
  if (!unattended && !CanStartUpdate(*application, version)) {
    SetFrameState(frame, utCancelledUpdate);
    return;
  }

  const TVersion* selected = application->GetVersionByValue(version);
  // From here the order matters: StartInstallWorkers stores the tasks in the application and fills
  // in the common fields, the lines below add what is specific to an update, and
  // SendInstallRequest gives the request away.
  auto info = StartInstallWorkers(*application, name);
  info->AppVersion = installedVersion;
  info->AppSelectedVersion = version;
  info->AppRoot = unattended
                      ? m_controller.KorvelServerManager().SilentUpdateConfig().UpdateLocation
                      : application->InstalledFilesLocation();
  info->XMLValidityData.ServerPath = ServerFolder(selected) + kValidityListName;
  // BindValidityList is a method of the version, so it is called only when the catalogue knows the
  // requested one. ServerFolder above accepts a null version.
  if (selected != nullptr) selected->BindValidityList(info->XMLValidityData);
  info->DownloadCredentials =
      unattended ? application->SilentUpdateCredentials : application->Credentials;
  info->RunMode = aUpdate;
  // A dry run exists only in unattended mode. The flag comes back in the report, where it prevents
  // the installation from being recorded and selects FinishUnattendedDryRun.
  info->DryRun = unattended && m_controller.KorvelServerManager().SilentUpdateConfig().DryRun;
  // StartFileInstall asks for the same reply, so DoPublishInstallOrUpdateResult serves both and
  // tells them apart by the run mode in the report.
  info->RetMsgID = kMsgUpdateResult;
  LogInfoFmt("Update of %s to %s started in %s (installed: %s)", application->Name, version,
             info->AppRoot,
             installedVersion == kNoVersion ? std::string("none") : installedVersion);
  SendInstallRequest(*application, std::move(info), frame);
}

// Runs the operation in a second process with administrator rights and waits for it, while the
// callback keeps the window's events going. The install flag only chooses the frame's states;
// folder and version are passed on as given. Nothing is started until the person agrees.
void TApplicationOperations::StartElevatedUpdate(const TKorvelApplication& application,
                                                 TAppFrame* frame, const std::string& folder,
                                                 const std::string& version, bool install) {
  const TMessageTexts& texts = MessageTexts();
  const TUpdateType refused = install ? utCancelledInstall : utCancelledUpdate;
  if (!AskOkCancel(texts.RestartElevatedQuestion, texts.ApplicationTitle)) {
    SetFrameState(frame, refused);
    return;
  }
  if (frame != nullptr) {
    frame->SetSetupName(texts.StepDownloading);
    frame->ShowProgressBar(true);
    // Nothing reports steps from the other process: the bar only shows that it runs.
    frame->StepProgress(0, 0);
  }
  TMainView& view = m_controller.View();
  // The name is copied because the application object may be replaced while events are processed
  // during the run. After RunElevatedUpdate returns, the application parameter must not be used;
  // the code below looks up everything by this copy.
  const std::string name = application.Name;
  const TElevatedRun run = RunElevatedUpdate(name, application.Credentials.ServerName, folder,
                                             version, [&view] { view.ProcessPendingEvents(); });
  // A refresh may have replaced the frames while the run went on.
  frame = m_controller.FindFrame(name);
  if (run.ExitCode == 0) {
    // The run as root recorded the update in the machine store, but a record in this user's
    // store is read first and would go on naming the old version.
    const TKorvelApplication* updated = FindApplication(name);
    // The application may have disappeared from the list during the run. Then no record is written
    // for this user, but the frame still shows the success.
    if (updated != nullptr) {
      RecordInstalledApplication(*updated, folder, updated->LatestVersionFromXml(),
                                 TRecordStore::User);
    }
    SetFrameState(frame, install ? utInstallComplete : utUpdateComplete);
    return;
  }
  // Every exit code other than 0 ends in the refused state. A warning follows only for 1 with a
  // reason and for -1; other values, and 1 without a reason, show no message.
  SetFrameState(frame, refused);
  // The unattended update ends with 1 and says why; anything else is the elevating command's
  // own answer (refused, dismissed) and changed nothing.
  if (run.ExitCode == 1 && !run.Reason.empty()) {
    ShowWarningMessage(run.Reason, texts.ApplicationTitle);
  } else if (run.ExitCode == -1) {
    ShowWarningMessage(
        FormatText(TranslateText("The command %s that grants administrator rights could not be "
                                 "started. No files were changed.")
                       .c_str(),
                   ElevateCommand()),
        texts.ApplicationTitle);
  }
}

// Creates the two tasks an installation needs and returns a request with the fields common to
// update, setup install and file install. The caller still has to set the versions, credentials,
// run mode, reply message and the list's server path before sending it. The tasks are stored in
// the application so that cancelling, terminating and HandleWorkerEnded can find them.
std::unique_ptr<TInstallOrUpdateInfo> TApplicationOperations::StartInstallWorkers(
    TKorvelApplication& application, const std::string& name) {
  application.InstallUpdateTask = CreateTask(std::make_unique<TInstallUpdateTask>(),
                                             "InstallUpdate " + name, m_controller.Monitor());
  application.DownloadFilesTask = CreateTask(std::make_unique<TDownloadFilesTask>(),
                                             "DownloadFiles " + name, m_controller.Monitor());
  auto info = std::make_unique<TInstallOrUpdateInfo>();
  info->DownloadFilesTaskController = application.DownloadFilesTask;
  // Unlike the two tasks above, the single-file download task belongs to the controller and is
  // shared, so it is not created for each application.
  info->DownloadOneFileTaskController = m_controller.DownloadOneFileTaskController();
  info->InstallUpdateTaskController = application.InstallUpdateTask;
  info->AppName = name;
  info->ConfigRepository = GetKorvelCacheDir();
  info->AppDataDirectory = info->ConfigRepository;
  info->XMLValidityData.InstallPath = StoredValidityList(application);
  return info;
}

// Takes ownership of the request. The folders have to be created first, because info is empty once
// it has been moved into the message. The frame may be null; then the work runs without a progress
// display.
void TApplicationOperations::SendInstallRequest(TKorvelApplication& application,
                                                std::unique_ptr<TInstallOrUpdateInfo> info,
                                                TAppFrame* frame) {
  CreateFolder(info->AppDataDirectory);
  CreateFolder(FolderOf(info->XMLValidityData.InstallPath));
  application.InstallUpdateTask->Send(kMsgInstallOrUpdateApplication, ObjectValue(std::move(info)));
  if (frame != nullptr) {
    frame->SetSetupName(MessageTexts().StepDownloading);
    frame->ShowProgressBar(true);
  }
}

// Installs a chosen version in one of two ways. A version with a setup program has that program
// downloaded, and DoInstallKorvelApp runs it later. A version without one goes to
// StartFileInstall. Each refusal sets utCancelledInstall so that the frame's controls become
// usable again.
void TApplicationOperations::StartInstall(const std::string& name, const std::string& version) {
  TKorvelApplication* application = FindApplication(name);
  if (application == nullptr) return;
  TAppFrame* frame = m_controller.FindFrame(name);
  const TVersion* selected = application->GetVersionByValue(version);
  const TMessageTexts& texts = MessageTexts();
  ApplyCacheSizeLimit();
  const bool isClient = SameTextTrimmed(application->Name, kClientApplicationName);
  // While a self-update of the client is pending, other applications have to wait; the client
  // itself is exempt, as in CanStartUpdate. The warnings in this method do not depend on the run
  // mode.
  if (m_controller.IsSelfUpdatePending() && !isClient) {
    ShowWarningMessage(
        FormatText(texts.InstallingDisabled.c_str(), std::string(kClientApplicationName)),
        texts.ApplicationTitle);
    SetFrameState(frame, utCancelledInstall);
    return;
  }
  std::string processName;
  if (!isClient && application->HasRunningProcess(processName)) {
    ShowWarningMessage(FormatText(texts.InstanceRunning.c_str(), processName),
                       texts.ApplicationTitle);
    SetFrameState(frame, utCancelledInstall);
    return;
  }

  // On this platform an application is mostly a folder of files: a version without a setup
  // program is installed file by file.
  if (selected != nullptr && TrimText(selected->SetupData.FileName).empty() &&
      IsSafeFileName(TrimText(application->Name))) {
    // This branch needs a usable name as well. A version without a setup program but with an
    // unusable name goes on to the refusal below.
    StartFileInstall(*application, *selected, frame);
    return;
  }
  // Names from the catalogue become folders and files of ours: refuse any that would leave them.
  if (selected == nullptr || !IsSafeFileName(TrimText(application->Name)) ||
      !IsSafeRelativeFolder(selected->SetupData.InstallPath) ||
      !IsSafeFileName(selected->SetupData.FileName)) {
    // The null test comes first in the condition above because the other tests read through
    // selected. An unknown version and unusable names from the catalogue are reported with the
    // same text as a failed download.
    ShowWarningMessage(texts.SetupDownloadFailed, texts.InstallationErrorCaption);
    SetFrameState(frame, utCancelledInstall);
    return;
  }

  const std::string tempFolder = GetTempDataFolder() + application->Name + '/';

  auto info = StartInstallWorkers(*application, name);
  info->AppVersion = version;
  info->AppSelectedVersion = version;
  info->DownloadCredentials = application->Credentials;
  info->RunMode = aInstall;
  info->RetMsgID = kMsgInstallResult;
  LogInfoFmt("Install of %s %s started: downloading its setup program", application->Name, version);
  info->SetupData.Assign(selected->SetupData);
  info->SetupData.Size = selected->SetupData.Size;
  // The local target is built from the temporary folder, the catalogue's subfolder and the file
  // name. The check above has already established that the catalogue's parts stay below the
  // temporary folder.
  info->SetupData.InstallPath = tempFolder + NormaliseSeparators(selected->SetupData.InstallPath) +
                                selected->SetupData.FileName;
  info->XMLValidityData.ServerPath = ServerFolder(selected) + kValidityListName;
  info->AppXmlFileLocation = info->XMLValidityData.InstallPath;
  // SendInstallRequest creates only the cache folder and the folder of the validity list, so the
  // folder for the setup program has to be made here.
  CreateFolder(FolderOf(info->SetupData.InstallPath));
  SendInstallRequest(*application, std::move(info), frame);
}

// Asks for a folder, brings it into a standard form, confirms the use of a folder with contents
// and then sends a request for a file by file install. The caller must already have checked the
// application's name, since it is used as the proposed folder name and for the stored list.
void TApplicationOperations::StartFileInstall(TKorvelApplication& application,
                                              const TVersion& version, TAppFrame* frame) {
  const TMessageTexts& texts = MessageTexts();
  const std::string name = application.Name;
  const std::string proposed =
      UserRoamingDataRoot().empty() ? std::string() : UserRoamingDataRoot() + TrimText(name);
  const std::string question =
      FormatText(TranslateText("Install %s %s into this folder:").c_str(), name, version.Name);
  // An empty answer means that the person gave no folder; it is treated as a cancel without any
  // warning. It also makes the reading of the first character below valid.
  std::string folder =
      TrimText(CurrentMessagePresenter()->AskFolder(question, texts.ApplicationTitle, proposed));
  if (folder.empty()) {
    SetFrameState(frame, utCancelledInstall);
    return;
  }
  // Everything below the folder is written relative to it, so it must not depend on where the
  // client happens to run.
  if (folder.front() != '/') {
    ShowWarningMessage(FormatText(texts.InstallationFolderUnknown.c_str(), name),
                       texts.InstallationErrorCaption);
    SetFrameState(frame, utCancelledInstall);
    return;
  }
  // Normalising works on the text alone and resolves "." and "..": "/data/x/../app" becomes
  // "/data/app", and the next line makes it "/data/app/". The root stays "/". The later steps and
  // the question to the person thus use one form of the path.
  folder = std::filesystem::path(folder).lexically_normal().string();
  if (folder.back() != '/') folder += '/';
  std::error_code error;
  // A folder that does not exist yet raises no question. One that exists but cannot be listed
  // counts as not empty, because is_empty returns false on an error, so the person is asked.
  if (std::filesystem::is_directory(folder, error) && !std::filesystem::is_empty(folder, error) &&
      !AskYesNo(FormatText(TranslateText(
                               "The folder %s is not empty. Files of the same name in it will be "
                               "replaced. Install into it anyway?")
                               .c_str(),
                           folder),
                texts.ApplicationTitle)) {
    SetFrameState(frame, utCancelledInstall);
    return;
  }
  LogInfoFmt("Install of %s %s file by file into %s", name, version.Value, folder);
  // The chosen folder is checked, not the application's recorded one, as a new installation may go
  // anywhere. This comes after the questions above, so they are settled before the elevated
  // process starts.
  if (IsElevationRequiredToInstallInto(folder)) {
    StartElevatedUpdate(application, frame, folder, version.Value, true);
    return;
  }

  auto info = StartInstallWorkers(application, name);
  // kNoVersion states that there is no earlier version to update from, in contrast to StartUpdate,
  // which passes the installed one.
  info->AppVersion = kNoVersion;
  info->AppSelectedVersion = version.Value;
  info->AppRoot = folder;
  info->DownloadCredentials = application.Credentials;
  // This mode returns in the report. It makes FailureText speak of an installation and lets the
  // result end in utInstallComplete or utCancelledInstall.
  info->RunMode = aInstallFiles;
  info->RetMsgID = kMsgUpdateResult;
  info->XMLValidityData.ServerPath = ServerFolder(&version) + kValidityListName;
  version.BindValidityList(info->XMLValidityData);
  SendInstallRequest(application, std::move(info), frame);
}

// Starts a check of the installed files against the version's validity list. The result goes to
// DoPublishValidationResult, which may start a repair if the frame is in the aValidateAndRepair
// mode.
void TApplicationOperations::StartValidation(const std::string& name, const std::string& version) {
  TKorvelApplication* application = FindApplication(name);
  TAppFrame* frame = m_controller.FindFrame(name);
  const TMessageTexts& texts = MessageTexts();
  const TVersion* selected =
      application == nullptr ? nullptr : application->GetVersionByValue(version);
  // A missing application also gives a null selected, so the second test can read application
  // without a check of its own. The frame gets utValidateComplete, which ends its operation
  // although no result exists.
  if (selected == nullptr || !IsSafeFileName(TrimText(application->Name))) {
    ShowRunModeWarning(texts.ValidationFileMissing);
    SetFrameState(frame, utValidateComplete);
    return;
  }
  const bool unattended = m_controller.AppRunMode() == runSilentUpdate;
  application->ValidationTask =
      CreateTask(std::make_unique<TValidationTask>(), "Validation " + name, m_controller.Monitor());

  auto report = std::make_unique<TValidationReport>();
  report->ValidityData.InstallPath = StoredValidityList(*application);
  CreateFolder(FolderOf(report->ValidityData.InstallPath));
  report->ValidityData.ServerPath = ServerFolder(selected) + kValidityListName;
  selected->BindValidityList(report->ValidityData);
  report->AppName = name;
  report->Version = selected->Value;
  report->DownloadCredentials =
      unattended ? application->SilentUpdateCredentials : application->Credentials;
  // The unattended run checks the folder it was told to update, which can differ from the recorded
  // location of the installation.
  report->AppRoot = unattended
                        ? m_controller.KorvelServerManager().SilentUpdateConfig().UpdateLocation
                        : application->InstalledFilesLocation();
  report->SubTaskController = application->ValidationTask;
  report->DownloadTaskController = m_controller.DownloadOneFileTaskController();
  LogInfoFmt("Validation of %s %s started in %s", application->Name, version, report->AppRoot);
  application->ValidationTask->Send(kMsgCheckValidity, ObjectValue(std::move(report)));
  if (frame != nullptr) {
    frame->SetSetupName(texts.Validating);
    frame->ShowProgressBar(true);
  }
}

// This only asks the running tasks to stop. The frame has already noted the cancel in its
// CancelState, and the result methods read that flag when the worker's report arrives.
void TApplicationOperations::CancelApplicationTasks(const std::string& name) {
  if (TKorvelApplication* application = FindApplication(name)) application->CancelRunningTasks();
}

// The installed version is not used: the document shown is the one of the chosen version alone. No
// frame state changes, because viewing a change log is not an operation of the frame.
void TApplicationOperations::ShowChangeLog(const std::string& name, const std::string&,
                                           const std::string& version) {
  TKorvelApplication* application = FindApplication(name);
  const TVersion* selected =
      application == nullptr ? nullptr : application->GetVersionByValue(version);
  // The extension is kept for the local copy because the system chooses the program that opens the
  // document by it. Without an extension there is nothing suitable to open, so the person is told
  // that there is no change log.
  const std::string extension =
      selected == nullptr ? std::string() : ExtensionOf(selected->Changes);
  const std::string tempFolder = GetTempFolder();
  if (selected == nullptr || extension.empty() || tempFolder.empty()) {
    ShowInfoMessage(MessageTexts().NoChangeLog, MessageTexts().ApplicationTitle);
    return;
  }
  application->ViewVersionChangeTask =
      CreateTask(std::make_unique<TViewVersionChangeTask>(), "ViewVersionChange " + name,
                 m_controller.Monitor());
  auto report = std::make_unique<TViewVersionChangeFileReport>();
  report->AppName = name;
  report->DownloadCredentials = application->Credentials;
  // The local name is always "Changes" plus the extension, so a version whose Changes ends in
  // "notes.rtf" is saved as "Changes.rtf" in the temporary folder, whichever application it
  // belongs to.
  report->ValidityData.InstallPath = tempFolder + "Changes" + extension;
  selected->BindChangeLog(report->ValidityData);
  report->DownloadTaskController = m_controller.DownloadOneFileTaskController();
  report->SubTaskController = application->ViewVersionChangeTask;
  application->ViewVersionChangeTask->Send(kMsgDownloadVersionChange,
                                           ObjectValue(std::move(report)));
}

void TApplicationOperations::DoDisplayVersionChange(int downloadResult,
                                                    const std::string& localFile,
                                                    const std::string& name) {
  if (TKorvelApplication* application = FindApplication(name)) {
    // The task is ended before the result is looked at, so it also goes away when the download
    // failed. It may already be gone if HandleWorkerEnded came first.
    if (application->ViewVersionChangeTask) application->ViewVersionChangeTask->Terminate();
    application->ViewVersionChangeTask.reset();
  }
  if (!ReportDownloadResult(downloadResult)) return;
  // ShellLaunch reports success with a value above 32, so 32 itself still counts as a failure.
  if (ShellLaunch(localFile) <= kLaunchFailedLimit) {
    ShowWarningMessage(MessageTexts().LaunchReaderFailed, MessageTexts().ApplicationTitle);
  }
}

// Returns without a message whenever a condition is not met, so it can simply be called again
// later. The network is checked only after the local conditions hold.
void TApplicationOperations::TrySelfUpdate() {
  if (!m_controller.IsSelfUpdatePending() || m_controller.IsBusy() || IsElevationRequired()) return;
  if (!IsInternetAvailable()) return;
  TKorvelApplication* client = FindApplication(kClientApplicationName);
  // Not by itself when its folder needs administrator rights (an administrator run is needed).
  if (client == nullptr || m_elevationRequired(*client)) return;
  LogInfoFmt("Self-update of %s from %s to %s", client->Name, client->InstalledVersion(),
             client->LatestVersionFromXml());
  StartUpdate(client->Name, client->InstalledVersion(), client->LatestVersionFromXml());
}

// Returns false when the application is not in the list or has no versions. True means that the
// request was dealt with, which includes an unknown version: that failure has already been
// reported through FailUnattendedRun.
bool TApplicationOperations::StartSilentUpdate() {
  const TSilentUpdateConfig& silent = m_controller.KorvelServerManager().SilentUpdateConfig();
  TKorvelApplication* application = FindApplication(silent.ApplicationName);
  if (application == nullptr || application->VersionCount() == 0) return false;
  // A caller that names no version gets the latest.
  const std::string target =
      silent.Version.empty() ? application->LatestVersionFromXml() : silent.Version;
  if (application->GetVersionByValue(target) == nullptr) {
    m_controller.FailUnattendedRun(
        FormatText(TranslateText("The server %s lists no version %s of %s.").c_str(),
                   silent.ServerName, target, application->Name),
        ErrorKind::kNoSuchVersion);
    return true;
  }
  // The installed version is read from the folder named for this run and not from the recorded
  // installation. The versions are noted before StartUpdate, because StartUpdate may already end
  // the run with a failure.
  const std::string installed = application->VersionInFolder(silent.UpdateLocation);
  m_controller.NoteUnattendedVersions(installed, target);
  StartUpdate(application->Name, installed, target);
  return true;
}

// The first path is the swapper program, the second the file it replaces and the third the
// replacement. Only the last two are passed as parameters. Fewer than three paths is an error of
// the sender and throws.
void TApplicationOperations::StartFileSwapper(const TStringListPayload& paths) {
  if (paths.Strings.size() < 3) {
    throw std::runtime_error("The file swapper needs three paths.");
  }
  std::vector<std::string> parameters{paths.Strings[1], paths.Strings[2]};
  if (m_controller.AppRunMode() == runSilent) parameters.emplace_back("s");
  LogInfoFmt("Self-update: FileSwapper %s replaces %s with %s", paths.Strings[0], paths.Strings[1],
             paths.Strings[2]);
  if (ShellLaunch(paths.Strings[0], parameters, SW_SHOWNORMAL) <= kLaunchFailedLimit) {
    // Ending now would leave the client neither replaced nor running again; the update's
    // report follows and finishes the operation.
    if (m_controller.AppRunMode() == runSilentUpdate) {
      m_controller.FailUnattendedRun(MessageTexts().FileSwapperNotFound, ErrorKind::kInternal);
    } else {
      ShowRunModeWarning(MessageTexts().FileSwapperNotFound);
    }
    return;
  }
  // Reached only when the swapper was launched. The client has to end now so that its own file can
  // be replaced.
  m_controller.CloseAndTerminate();
}

// Handles the end of an update, a repair or a file install, in a fixed order: decide whether it
// was cancelled, end the tasks, record a success, set the frame, then report. An attended success
// goes on to a validation, except for a repair, the beta server or an application without a frame.
void TApplicationOperations::DoPublishInstallOrUpdateResult(const TInstallUpdateReport& report) {
  TKorvelApplication* application = FindApplication(report.AppName);
  TAppFrame* frame = m_controller.FindFrame(report.AppName);
  // Read before the frame finishes its operation, which clears it: a cancelled update must not
  // go on to a validation that repairs it to the version the person turned down. A cancel that
  // came after the last point the worker looked is no cancel: the update went through. Nor is
  // one whose roll-back failed: the folder did change, and the person must hear how.
  const bool cancelled = frame != nullptr && frame->CancelState() && !report.InstallUpdateResult &&
                         !report.RestoreFailed;
  LogInfoFmt(
      "Update of %s to %s %s%s (download result %d)", report.AppName, report.AppSelectedVersion,
      std::string(cancelled                    ? "cancelled by the user"
                  : report.InstallUpdateResult ? "succeeded"
                                               : "failed"),
      report.InstallOrUpdateResultMessage.empty() ? std::string()
                                                  : ": " + report.InstallOrUpdateResultMessage,
      static_cast<int>(report.DownloadResult));
  if (application != nullptr) application->TerminateRunningTasks();
  // Whoever asked for it (the window, a repair, the unattended command, the run with
  // administrator rights), a finished installation is recorded where the window looks for it.
  if (application != nullptr && report.InstallUpdateResult && !cancelled && !report.DryRun &&
      !report.AppRoot.empty() &&
      !RecordInstalledApplication(*application, report.AppRoot, report.AppSelectedVersion)) {
    // Recording is the last part of the condition above, so it runs only for a real, completed
    // installation with a known folder. If it fails, this is only logged and the operation still
    // counts as successful.
    LogInfoFmt("Cannot record %s %s in %s", report.AppName, report.AppSelectedVersion,
               report.AppRoot);
  }
  // After the record: the frame reads the installed version from it.
  if (report.AppRunMode != aInstallFiles || cancelled) {
    // A failed update also gets utUpdateComplete: the state only ends the operation and refreshes
    // the versions shown. The failure is told by the warning further down.
    SetFrameState(frame, cancelled ? utCancelledByUser : utUpdateComplete);
  } else {
    SetFrameState(frame, report.InstallUpdateResult ? utInstallComplete : utCancelledInstall);
  }
  // While the client is closing, the record and the frame's state are still set, but no message
  // appears and no validation starts.
  if (m_controller.ClosingApplication()) return;

  const TMessageTexts& texts = MessageTexts();
  if (m_controller.AppRunMode() == runSilentUpdate) {
    if (report.InstallUpdateResult) {
      if (report.DryRun) {
        m_controller.FinishUnattendedDryRun(report.Changes);
      } else {
        m_controller.FinishUnattendedRun(report.Changes);
      }
    } else if (!report.InstallOrUpdateResultMessage.empty()) {
      // The version is passed as empty, so for an update FailureText describes the folder instead:
      // with AppRoot "/srv/app/" it says that "/srv/app" is unchanged, unless the roll-back
      // failed.
      m_controller.FailUnattendedRun(FailureText(report, false, std::string()),
                                     InstallReportKind(report));
    } else {
      // Only a cancelled operation ends without a text.
      m_controller.FailUnattendedRun(FormatText(MessageTexts().UpdateNotSucceeded.c_str(),
                                                report.AppName, report.AppSelectedVersion),
                                     ErrorKind::kCancelled);
    }
    return;
  }
  // The frame says so itself, calmly: a cancel is what the person asked for, not a failure.
  if (cancelled) return;
  // A failed operation left the folder as it was (or says it could not): validating it against
  // the version it did not reach would only "repair" it back to the installed one and then
  // report success.
  if (!report.InstallUpdateResult) {
    // The frame has to be asked, because a repair is sent by StartUpdate with the run mode aUpdate
    // and the report cannot tell the two apart.
    const bool repair = frame != nullptr && frame->AppRunMode() == aRepair;
    ShowRunModeWarning(FailureText(
        report, repair, application != nullptr ? application->InstalledVersion() : std::string()));
    return;
  }
  if (application != nullptr &&
      SameTextTrimmed(application->Credentials.ServerName, kBetaChannelName)) {
    // Installations from this server end here with a message and are not validated, so no
    // automatic repair follows either.
    if (report.InstallUpdateResult && m_controller.AppRunMode() == runBasic) {
      ShowInfoMessage(FormatText(texts.SuccessfullyInstalled.c_str(), report.AppName),
                      texts.ApplicationTitle);
    }
    return;
  }
  if (frame == nullptr) return;
  // A repair is not validated again, which keeps update, validation and repair from following each
  // other without end. Other operations are checked against the version they installed.
  if (frame->AppRunMode() != aRepair) {
    frame->ValidateAndRepair(report.AppSelectedVersion);
    return;
  }
  if (m_controller.AppRunMode() == runBasic) {
    ShowInfoMessage(FormatText(texts.CorrectlyInstalled.c_str(), report.AppName),
                    texts.ApplicationTitle);
  }
}

// Continues an install once the setup program has been downloaded: runs it, waits for it, removes
// the extra files and then judges by the application's state whether it is installed. The download
// result only decides whether the setup program is started.
void TApplicationOperations::DoInstallKorvelApp(const std::string& name,
                                                const std::string& selectedVersion,
                                                bool downloadResult, const std::string& setupFolder,
                                                const std::string& resultMessage) {
  TKorvelApplication* application = FindApplication(name);
  TAppFrame* frame = m_controller.FindFrame(name);
  if (application != nullptr) application->TerminateRunningTasks();
  const TMessageTexts& texts = MessageTexts();
  const TVersion* selected =
      application == nullptr ? nullptr : application->GetVersionByValue(selectedVersion);
  const std::string setupFile =
      setupFolder + '/' + (selected == nullptr ? std::string() : selected->SetupData.FileName);
  const std::string extraFolder = setupFolder + "/files/";
  // Here a cancel counts even when the download succeeded, since the setup program has not been
  // started and nothing has changed. The flag is read before the frame's state is set, because
  // finishing an operation clears it.
  const bool cancelled = frame != nullptr && frame->CancelState();
  LogInfoFmt("Install of %s %s: setup download %s%s", name, selectedVersion,
             std::string(cancelled        ? "cancelled by the user"
                         : downloadResult ? "succeeded"
                                          : "failed"),
             resultMessage.empty() ? std::string() : ": " + resultMessage);

  if (!m_controller.ClosingApplication()) {
    if (cancelled) {
      // The frame says so calmly; nothing was run.
    } else if (downloadResult && selected != nullptr && Exists(setupFile)) {
      SetFrameState(frame, utBeforeInstall);
      std::string setupPath = setupFile;
      // Each pair of backslashes becomes one, so "a\\b" turns into "a\b". The search continues one
      // character further on, so the loop always moves forward. The file is tested again
      // afterwards, because the changed path may name something else.
      for (auto at = setupPath.find("\\\\"); at != std::string::npos;
           at = setupPath.find("\\\\", at + 1)) {
        setupPath.replace(at, 2, "\\");
      }
      if (Exists(setupPath)) {
        // A download arrives without execute permission; the worker checked its digest and it
        // lies in our private temporary folder, so it may now be started.
        std::error_code modeError;
        // The execute right for the owner is added to the existing rights and replaces none. An
        // error is put in modeError instead of being thrown, so the start is tried in any case.
        std::filesystem::permissions(setupPath, std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add, modeError);
        TMainView& view = m_controller.View();
        const int exitCode =
            RunAndWait(setupPath, {kSetupArgument}, [&view] { view.ProcessPendingEvents(); });
        // Events ran meanwhile and, as nothing was busy, a refresh may have replaced the
        // application objects and their frames: look them up again.
        application = FindApplication(name);
        // The selected pointer is not looked up again and may belong to a replaced application
        // object, so it must not be used below this point.
        frame = m_controller.FindFrame(name);
        LogInfoFmt("Install of %s %s: setup program %s ended with %d", name, selectedVersion,
                   setupPath, exitCode);
        // Only -1, which means that the program could not be run, leads to a warning. Other exit
        // codes are just logged; whether the install worked is decided by IsInstalled below.
        if (exitCode == -1) {
          ShowWarningMessage(FormatText(TranslateText("Cannot run setup in %s").c_str(), setupPath),
                             texts.ApplicationTitle);
        }
      }
    } else if (!resultMessage.empty()) {
      ShowWarningMessage(resultMessage, texts.InstallationErrorCaption);
    } else {
      ShowWarningMessage(texts.SetupDownloadFailed, texts.InstallationErrorCaption);
    }
    std::error_code error;
    // An empty setupFolder would turn extraFolder into "/files/", a folder at the root of the file
    // system, and the deletion below would hit it. The test for a leading slash keeps relative
    // paths out, as they would depend on the current folder.
    if (!setupFolder.empty() && extraFolder.front() == '/' &&
        std::filesystem::is_directory(extraFolder, error)) {
      try {
        DeleteDirectoryTree(extraFolder);
      } catch (const std::exception&) {
        // Left-over extras do no harm; the next install stages over them.
      }
    }
  }
  if (cancelled) {
    // No validation: it would repair the installation to the version the person turned down.
    SetFrameState(frame, utCancelledByUser);
  } else if (application != nullptr && application->IsInstalled()) {
    // The state is set before the validation starts: it finishes the install in the frame, and
    // ValidateAndRepair then begins a new operation on it.
    SetFrameState(frame, utInstallComplete);
    if (frame != nullptr) frame->ValidateAndRepair(selectedVersion);
  } else {
    SetFrameState(frame, utCancelledInstall);
  }
}

// Receives the lists of a finished validation. A downloadResult of 1 means that the check could be
// made; 0 and the negative values say why it could not. The rows stay with the caller, since the
// lists are constant and own their entries.
void TApplicationOperations::DoPublishValidationResult(
    const std::string& name, int downloadResult,
    const std::vector<std::unique_ptr<TFileCheck>>& foundFiles,
    const std::vector<std::unique_ptr<TFileCheck>>& missingFiles,
    const std::vector<std::unique_ptr<TFileCheck>>& wrongFiles) {
  TKorvelApplication* application = FindApplication(name);
  TAppFrame* frame = m_controller.FindFrame(name);
  if (application != nullptr) application->TerminateRunningTasks();
  const bool cancelled = frame != nullptr && frame->CancelState();
  const bool clean = wrongFiles.empty() && missingFiles.empty();
  LogInfoFmt("Validation of %s %s: %d correct, %d wrong, %d missing%s (download result %d)", name,
             application != nullptr ? application->InstalledVersion() : std::string(kNoVersion),
             static_cast<int>(foundFiles.size()), static_cast<int>(wrongFiles.size()),
             static_cast<int>(missingFiles.size()),
             std::string(cancelled ? ", cancelled by the user" : ""), downloadResult);
  for (const auto& file : wrongFiles) LogDebugFmt("  wrong: %s", file->FileName);
  for (const auto& file : missingFiles) LogDebugFmt("  missing: %s", file->FileName);
  if (downloadResult == 1 && frame != nullptr && frame->AppRunMode() == aValidateAndRepair &&
      !cancelled && !clean) {
    // The method returns at once, without saving the result or setting utValidateComplete, because
    // the repair is already a new operation on the same frame and the state would end it.
    frame->AutoRepair(application != nullptr ? application->InstalledVersion() : std::string());
    return;
  }
  if (m_controller.AppRunMode() == runBasic) {
    const TMessageTexts& texts = MessageTexts();
    std::string text;
    // A result of 1 falls to the default case and gives no text. A cancel is reported separately
    // below, so a failed download and a cancel can each show their own warning.
    switch (downloadResult) {
      case 0:
        text = texts.ValidationFileMissing;
        break;
      case -1:
        text = texts.ConnectionFailed;
        break;
      case -2:
        text = texts.RepositoryNotFound;
        break;
      case -3:
        text = texts.CannotReadValidityCheck;
        break;
      case -4:
        text = texts.ProxyConnectionFailed;
        break;
      default:
        break;
    }
    if (!text.empty()) ShowWarningMessage(text, texts.ApplicationTitle);
    if (cancelled)
      ShowWarningMessage(FormatText(texts.ValidationCancelled.c_str(), name),
                         texts.ApplicationTitle);
  }
  // A cancelled or failed check has incomplete lists, so it neither changes the status line nor
  // replaces the result that the report is built from.
  if (downloadResult == 1 && !cancelled) {
    if (frame != nullptr) {
      frame->ShowValidationResult(static_cast<int>(wrongFiles.size()),
                                  static_cast<int>(missingFiles.size()));
    }
    if (application != nullptr)
      application->SaveValidationResult(wrongFiles, foundFiles, missingFiles);
  }
  SetFrameState(frame, utValidateComplete);
}

std::vector<std::string> TApplicationOperations::ValidationReportLines(
    const TKorvelApplication& application) {
  const auto found = static_cast<long>(application.FoundFileList.size());
  const auto wrong = static_cast<long>(application.WrongFileList.size());
  const auto missing = static_cast<long>(application.MissingFileList.size());
  std::vector<std::string> lines{
      FormatText(TranslateText("Validation result for application:  %s").c_str(), application.Name),
      FormatText(TranslateText("Correct file(s): %d").c_str(),
                 static_cast<int>(found - wrong - missing)),
      FormatText(TranslateText("Invalid file(s): %d").c_str(), static_cast<int>(wrong)),
      FormatText(TranslateText("Missing file(s): %d").c_str(), static_cast<int>(missing)),
      FormatText(TranslateText("Total validated files: %d").c_str(), static_cast<int>(found)),
  };
  // An empty list adds nothing, not even its heading. Otherwise a blank line, the heading and the
  // column names come before the rows, and each row ends with a bar just as the column line does.
  const auto addList = [&lines](const std::string& heading,
                                const std::vector<std::unique_ptr<TFileCheck>>& rows) {
    if (rows.empty()) return;
    lines.emplace_back();
    lines.push_back(heading);
    lines.push_back(TranslateText("FileName|Expected MD5|Found MD5|"));
    for (const auto& row : rows) {
      lines.push_back(row->LocalFilePath + "|" + row->ExpectedMD5 + "|" + row->FoundMD5 + "|");
    }
  };
  addList(TranslateText("List of invalid files:"), application.WrongFileList);
  addList(TranslateText("List of missing files:"), application.MissingFileList);
  return lines;
}

// Writes the last saved validation result to a fixed file name in the temporary folder and returns
// its path. An empty path means that the application or the folder is missing or that writing
// failed.
std::string TApplicationOperations::WriteValidationReport(const std::string& name) {
  const TKorvelApplication* application = FindApplication(name);
  const std::string folder = GetTempFolder();
  if (application == nullptr || folder.empty()) return std::string();
  const std::string path = folder + kValidationReportName;
  if (Exists(path)) DeleteFileGuarded(path);
  std::string content;
  for (const std::string& line : ValidationReportLines(*application)) content += line + "\r\n";
  // Binary mode writes the "\r\n" line ends exactly as they were put together above.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // The stream is closed before it is tested, so the test also covers data that was still
  // buffered: a failed open, write or close each gives an empty path.
  return out ? path : std::string();
}

// Connects the frame's buttons to the operations. There is no event for a repair, so it arrives as
// one of the events listed here and differs only in the frame's AppRunMode.
void TApplicationOperations::HandleFrameRequest(const std::string& name,
                                                const TFrameRequest& request) {
  switch (request.Event) {
    case TFrameEvent::None:
      return;
    case TFrameEvent::Validate:
      StartValidation(name, request.InstalledVersion);
      return;
    case TFrameEvent::Update:
      StartUpdate(name, request.InstalledVersion, request.Version);
      return;
    case TFrameEvent::Install:
      StartInstall(name, request.Version);
      return;
    case TFrameEvent::ViewVersionChange:
      ShowChangeLog(name, request.InstalledVersion, request.Version);
      return;
    case TFrameEvent::ViewValidationResult:
      ShowValidationReport(name);
      return;
    case TFrameEvent::Cancel:
      CancelApplicationTasks(name);
      return;
  }
}

void TApplicationOperations::ShowValidationReport(const std::string& name) {
  const std::string path = WriteValidationReport(name);
  // The empty path is tested first, so nothing is launched when no report could be written. Both
  // cases show the same warning.
  if (path.empty() || ShellLaunch(path) <= kLaunchFailedLimit) {
    ShowWarningMessage(MessageTexts().LaunchReaderFailed, MessageTexts().ApplicationTitle);
  }
}

// Cleans up after a worker that ended by itself, so that its frame does not stay busy. The
// application is found by comparing the address of the task with the tasks it holds. Returns false
// when no application owns the task, so the caller can look elsewhere.
bool TApplicationOperations::HandleWorkerEnded(const TTaskControl& task) {
  TKorvelApplications* applications = m_controller.AppsManager();
  if (applications == nullptr) return false;
  for (int index = 0; index < applications->ApplicationCount(); ++index) {
    TKorvelApplication* application = applications->Items(index);
    if (application->ViewVersionChangeTask.get() == &task) {
      // A change log changes nothing; without its worker there is simply no document to open.
      application->ViewVersionChangeTask->Terminate();
      // Dropping the handle may destroy the object that the task parameter refers to, so task must
      // not be used after this.
      application->ViewVersionChangeTask.reset();
      return true;
    }
    if (application->InstallUpdateTask.get() != &task &&
        application->DownloadFilesTask.get() != &task &&
        application->ValidationTask.get() != &task) {
      continue;
    }
    const std::string name = application->Name;
    application->TerminateRunningTasks();
    // The new state depends on the frame's run mode, so a stopped install, update or validation
    // each ends in its own way. No dialog is shown here; only an unattended run receives a text.
    if (TAppFrame* frame = m_controller.FindFrame(name)) frame->UpdateUI(CancelledStateFor(*frame));
    if (m_controller.AppRunMode() == runSilentUpdate) {
      m_controller.FailUnattendedRun(
          FormatText(MessageTexts().UpdateStoppedUnexpectedly.c_str(), name), ErrorKind::kInternal);
    }
    return true;
  }
  return false;
}

}  // namespace korvel
