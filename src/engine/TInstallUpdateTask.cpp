#include "engine/TInstallUpdateTask.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "catalogue/SafePaths.h"
#include "common/FileUtils.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "common/Translate.h"
#include "config/TextCompare.h"
#include "engine/CheckedCopy.h"
#include "engine/HashCalculator.h"
#include "engine/InstallLock.h"
#include "engine/ListSignature.h"
#include "engine/OrderedWork.h"
#include "engine/TFolderMaker.h"
#include "engine/TUpdateJournal.h"
#include "engine/ValidationTool.h"
#include "platform/FileIo.h"
#include "transfer/TProgressReport.h"
#include "transfer/TStringListPayload.h"
#include "transfer/TaskMessages.h"
#include "transfer/TransferFailureText.h"

namespace korvel {
namespace {

constexpr auto kProgressWait = std::chrono::milliseconds(100);
// Thousands of small files would otherwise cost one hand-over to the window each.
constexpr auto kProgressInterval = std::chrono::milliseconds(10);
// The new version's list waits under this name until the update has succeeded.
constexpr const char* kNewValidityListName = "ValidityCheckNew.xml";

// The setup program runs next: it must be what the catalogue lists, by the SHA-256 too when
// the catalogue gives one.
bool SetupIsAsListed(const TValidityData& setup) {
  return PresentFileHasDigests(setup.InstallPath, setup.MD5, TrimBlanks(setup.SHA256))
      .value_or(false);
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The setup entry comes from a server catalogue: its name must stay a name and its folder may
// not climb out of the temporary folder the window put it in.
bool IsSafeSetupPath(const TValidityData& setup) {
  if (!IsSafeFileName(setup.FileName)) return false;
  const std::string path = NormaliseSeparators(setup.InstallPath);
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (path.compare(start, slash - start, "..") == 0) return false;
    start = slash + 1;
  }
  return true;
}

// The client's roll-back copies lie in the cache's roll-back folder itself, every other
// application's in a folder of its name; "" when the name, which comes from a catalogue,
// could lead the folder elsewhere.
std::string RollBackFolderOf(const TInstallOrUpdateInfo& info) {
  const std::string rollBack = WithTrailingSlash(info.ConfigRepository) + kRollBackFolderName + "/";
  if (SameTextTrimmed(info.AppName, kClientAppName)) return rollBack;
  return IsSafeFileName(info.AppName) ? rollBack + info.AppName + "/" : std::string();
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string ComposeFailureMessage(std::int32_t code, const std::string& textForNotFound) {
  switch (code) {
    case -4:
      return MessageTexts().ProxyConnectionFailed;
    case -2:
      return MessageTexts().RepositoryNotFound;
    case 0:
      return textForNotFound;
    default:
      return MessageTexts().ConnectionFailed;
  }
}

TInstallUpdateTask::TInstallUpdateTask()
    : FInstallUpdateReport(std::make_unique<TInstallUpdateReport>()),
      FFileSystemProbe(TFileSystemProbe::System()) {
  Handle(kMsgInstallOrUpdateApplication,
         [this](TMessageValue& value) { OMInstallOrUpdateApplication(value); });
  Handle(kMsgDownloadAppSetupComplete,
         [this](TMessageValue& value) { OMDownloadAppSetupComplete(value); });
  Handle(kMsgDownloadAppVersionXMLComplete,
         [this](TMessageValue& value) { OMDownloadAppVersionXMLComplete(value); });
  Handle(kMsgDownloadAppPackageComplete,
         [this](TMessageValue& value) { OMDownloadAppPackageComplete(value); });
}

TInstallUpdateTask::~TInstallUpdateTask() = default;

bool TInstallUpdateTask::ApplyCancelled() { return Cancelled(); }

bool TInstallUpdateTask::Cancelled() { return Task().CancellationRequested() || StopRequested(); }

void TInstallUpdateTask::SendProgress(int step, int maxStep, const std::string& text) {
  // Once the files are planned the bar spans the whole operation: a step's own 0 of 100
  // would throw it back.
  if (FInstallOrUpdateInfo && FInstallOrUpdateInfo->Progress) {
    SendToOwnerWait(kMsgProgress, ObjectValue(FInstallOrUpdateInfo->Progress->Announce(text)),
                    kProgressWait);
    return;
  }
  const std::string appName = FInstallOrUpdateInfo ? FInstallOrUpdateInfo->AppName : FAppName;
  SendToOwnerWait(kMsgProgress,
                  ObjectValue(std::make_unique<TProgressReport>(step, maxStep, text, appName)),
                  kProgressWait);
}

void TInstallUpdateTask::ReportApplyProgress(int step, int maxStep, const std::string& text) {
  if (FInstallOrUpdateInfo && FInstallOrUpdateInfo->Progress) {
    if (auto due =
            FInstallOrUpdateInfo->Progress->AdvanceCopy(static_cast<std::size_t>(step), text)) {
      SendToOwnerWait(kMsgProgress, ObjectValue(std::move(due)), kProgressWait);
    }
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (step != 0 && step < maxStep && now - FLastApplyProgress < kProgressInterval) return;
  FLastApplyProgress = now;
  SendProgress(step, maxStep, text);
}

void TInstallUpdateTask::SendSelfReplace(const std::string& swapper, const std::string& target,
                                         const std::string& source) {
  auto paths = std::make_unique<TStringListPayload>();
  paths->Strings = {swapper, target, source};
  SendToOwner(kMsgStartFileSwapper, ObjectValue(std::move(paths)));
}

void TInstallUpdateTask::Finish(bool result, const std::string& text, std::int32_t downloadResult) {
  if (FFinished || !FInstallOrUpdateInfo) return;
  FFinished = true;
  // A list that did not become the installation's list is of no further use.
  if (!FNewValidityXml.empty()) ::unlink(FNewValidityXml.c_str());
  FInstallUpdateReport->InstallUpdateResult = result;
  FInstallUpdateReport->InstallOrUpdateResultMessage = text;
  FInstallUpdateReport->DownloadResult = downloadResult;
  FInstallUpdateReport->RestoreFailed = FRestoreFailed;
  TChangeSummary& changes = FInstallUpdateReport->Changes;
  if (!result) {
    changes = TChangeSummary();
  } else if (!FInstallUpdateReport->DryRun) {
    changes.Added = std::move(FChanges.Added);
    changes.Replaced = std::move(FChanges.Replaced);
    changes.Removed = std::move(FChanges.Removed);
  }
  const auto msgID = static_cast<std::uint16_t>(FInstallOrUpdateInfo->RetMsgID);
  SendToOwner(msgID, ObjectValue(std::move(FInstallUpdateReport)));
  FInstallOrUpdateInfo.reset();
}

void TInstallUpdateTask::OMInstallOrUpdateApplication(TMessageValue& value) {
  auto request = TakePayload<TInstallOrUpdateInfo>(value);
  if (!request || FFinished || FInstallOrUpdateInfo) return;
  FInstallOrUpdateInfo = std::move(request);
  TInstallOrUpdateInfo& info = *FInstallOrUpdateInfo;
  FDownloadXmlTaskController = info.DownloadOneFileTaskController;
  FDownloadFilesTaskController = info.DownloadFilesTaskController;
  FInstallUpdateController = info.InstallUpdateTaskController;
  if (!FDownloadXmlTaskController) throw std::runtime_error("No download worker for the install");
  FInstallUpdateReport->AppName = info.AppName;
  FInstallUpdateReport->AppRunMode = info.RunMode;
  FInstallUpdateReport->AppSelectedVersion = info.AppSelectedVersion;
  FInstallUpdateReport->DownloadCredentials = info.DownloadCredentials;
  FAppName = info.AppName;

  FInstallUpdateReport->AppRoot = info.AppRoot;
  if (info.RunMode == aInstall) {
    FSetupInstallPath = info.SetupData.InstallPath;
    FInstallUpdateReport->SetupFileDir = WithoutTrailingSlash(FolderOf(info.SetupData.InstallPath));
    if (!IsSafeSetupPath(info.SetupData)) {
      Finish(false, ComposeFailureMessage(0, MessageTexts().SetupDownloadFailed), 0);
      return;
    }
    TValidityData setup;
    setup.Assign(info.SetupData);
    setup.Size = info.SetupData.Size;
    setup.ServerPath = info.SetupData.ServerPath + "/" + info.SetupData.FileName;
    SendProgress(0, 100, MessageTexts().StepDownloadingSetup);
    RequestOneFile(setup, kMsgDownloadAppSetupComplete);
    return;
  }

  // Without an absolute installation folder every file would land relative to wherever the
  // process happens to run; refuse before anything is fetched or written.
  if (info.AppRoot.empty() || info.AppRoot.front() != '/') {
    Finish(false, FormatText(MessageTexts().InstallationFolderUnknown.c_str(), info.AppName), 0);
    return;
  }
  // A dry run changes nothing, not even to finish what a crash left: it plans from the
  // folder as it is.
  if (!info.DryRun) FinishInterruptedUpdateOf(info);
  const std::string listPath = info.XMLValidityData.InstallPath;
  // A new installation owes nothing to a list kept from one elsewhere: no file of its folder
  // is obsolete.
  if (info.RunMode == aUpdate && info.DryRun && PathExists(listPath)) {
    // Only read, never replaced, in a dry run.
    FOldValidityXml = listPath;
  } else if (info.RunMode == aUpdate && PathExists(listPath)) {
    const std::string oldPath = FolderOf(listPath) + kOldValidityListName;
    // A second name for the same bytes is enough: the stored list is only ever replaced by a
    // rename, never rewritten, so the old one stays as it was. A list of tens of thousands of
    // files is then neither copied nor flushed on every update.
    if (LinkOrCopyFile(listPath, oldPath)) FOldValidityXml = oldPath;
  }
  RequestValidityList();
}

void TInstallUpdateTask::FinishInterruptedUpdateOf(const TInstallOrUpdateInfo& info) {
  const std::string rollBack = RollBackFolderOf(info);
  if (rollBack.empty()) return;
  std::lock_guard<std::mutex> lock(InstallLock());
  if (FinishInterruptedUpdate(rollBack) != TRecovery::NoJournal) {
    LogInfoFmt("An interrupted update of %s was finished or undone", info.AppName);
  }
}

void TInstallUpdateTask::RequestValidityList() {
  TInstallOrUpdateInfo& info = *FInstallOrUpdateInfo;
  TValidityData list;
  list.Assign(info.XMLValidityData);
  list.Size = info.XMLValidityData.Size;
  // The installation keeps its list until the update succeeded: the new one is fetched beside it.
  FStoredValidityXml = info.XMLValidityData.InstallPath;
  FNewValidityXml = FolderOf(FStoredValidityXml) + kNewValidityListName;
  list.InstallPath = FNewValidityXml;
  SendProgress(0, 100, MessageTexts().StepDownloadingValidation);
  RequestOneFile(list, kMsgDownloadAppVersionXMLComplete);
}

void TInstallUpdateTask::RequestOneFile(const TValidityData& file, std::int32_t retMsgID) {
  auto download = std::make_unique<TDownloadFileData>();
  download->ValidityData.Assign(file);
  download->ValidityData.Size = file.Size;
  download->ValidityData.InstallPath = file.InstallPath;
  download->SetDownloadCredentials(FInstallOrUpdateInfo->DownloadCredentials);
  download->RetMsgID = retMsgID;
  download->ReturnTaskController = FInstallUpdateController;
  *FOneFileOutcome = {};
  download->OutcomeSink = FOneFileOutcome;
  FDownloadXmlTaskController->Send(kMsgDownloadOneFile, ObjectValue(std::move(download)));
}

void TInstallUpdateTask::OMDownloadAppSetupComplete(TMessageValue& value) {
  const auto code = static_cast<std::int32_t>(AsInteger(value));
  if (!FInstallOrUpdateInfo || FFinished) return;
  FDownloadResult = code;
  SendProgress(100, 100, MessageTexts().StepDownloadingSetup);
  const TValidityData& setup = FInstallOrUpdateInfo->SetupData;
  const bool digestMatches = code == 1 && SetupIsAsListed(setup);
  if (digestMatches && !Cancelled()) {
    RequestValidityList();
    return;
  }
  if (code != 1 || Cancelled()) {
    const TValidityData& asked = FInstallOrUpdateInfo->SetupData;
    FinishFailedDownload(code, MessageTexts().SetupDownloadFailed,
                         asked.ServerPath + "/" + asked.FileName, *FOneFileOutcome);
    return;
  }
  Finish(false, FormatText(MessageTexts().SetupFileCorrupt.c_str(), setup.FileName), code);
}

bool TInstallUpdateTask::PreparePaths() {
  const TInstallOrUpdateInfo& info = *FInstallOrUpdateInfo;
  FAppName = info.AppName;
  FAppSelectedVersion = info.AppSelectedVersion;
  FAppRunMode = info.RunMode;
  FAppDataDir = WithTrailingSlash(info.AppDataDirectory);
  FRootPath = WithTrailingSlash(info.AppRoot);
  FConfigRollBackDir = RollBackFolderOf(info);
  if (FConfigRollBackDir.empty()) return false;
  if (info.DryRun) return true;
  MakeFolders(FAppDataDir, 0755);
  MakeFolders(FConfigRollBackDir, 0755);
  return true;
}

void TInstallUpdateTask::PlanDownloads() {
  const auto& entries = FFileObjects.ValidityData;
  std::vector<TFileCompare> outcomes(entries.size(), fcMissing);
  // Only the folders of files still to be fetched are made, each once. The batch fetches every
  // file from the operation's own server into this cache, so a request is the list's own entry:
  // tens of thousands of entries are not held twice.
  TFolderMaker folders;
  std::vector<TPackageFile>& files = FInstallOrUpdateInfo->PackageFiles;
  files.clear();
  RunRunsInListOrder(
      entries.size(),
      [&](std::size_t first, std::size_t last) {
        CompareFilesMD5(entries, first, last, FAppDataDir, true, outcomes);
      },
      [&](std::size_t i) {
        if (outcomes[i] != fcMatch) {
          const TValidityData& entry = *entries[i];
          if (!FInstallOrUpdateInfo->DryRun) folders.Ensure(FAppDataDir + entry.InstallPath);
          files.push_back(entries[i]);
        }
        return true;
      });
}

void TInstallUpdateTask::OMDownloadAppVersionXMLComplete(TMessageValue& value) {
  const auto code = static_cast<std::int32_t>(AsInteger(value));
  if (!FInstallOrUpdateInfo || FFinished) return;
  FDownloadResult = code;
  if (code != 1 || Cancelled()) {
    LogInfoFmt("The validity list %s of %s %s from %s was not fetched: download result %d%s",
               FInstallOrUpdateInfo->XMLValidityData.ServerPath, FInstallOrUpdateInfo->AppName,
               FInstallOrUpdateInfo->AppSelectedVersion,
               FInstallOrUpdateInfo->DownloadCredentials.ServerAddress, code,
               std::string(Cancelled() ? ", cancelled" : ""));
    FinishFailedDownload(code, MessageTexts().ValidationFileMissing,
                         FInstallOrUpdateInfo->XMLValidityData.ServerPath, *FOneFileOutcome);
    return;
  }
  TInstallOrUpdateInfo& info = *FInstallOrUpdateInfo;
  const std::string refusal =
      CheckValidityList(info.DownloadCredentials, info.XMLValidityData, info.AppName,
                        info.AppSelectedVersion, FNewValidityXml);
  if (!refusal.empty()) {
    Finish(false, refusal, code);
    return;
  }
  if (LoadCheckedValidityList(FNewValidityXml, FFileObjects) != TListLoad::Loaded) {
    Finish(false, MessageTexts().InvalidValidationXml, code);
    return;
  }
  if (!PreparePaths()) {
    Finish(false, MessageTexts().CannotCreateRepository, code);
    return;
  }
  PlanDownloads();
  TChangeSummary& changes = FInstallUpdateReport->Changes;
  changes.DownloadFiles = info.PackageFiles.size();
  for (const TPackageFile& file : info.PackageFiles) changes.DownloadBytes += ListedBytesOf(*file);
  info.Progress = MakeOperationProgress(info.AppName, info.PackageFiles, FFileObjects);
  if (FAppRunMode != aInstall) {
    TValidityCheck installedList;
    const std::string refusal =
        CheckRoomAndRights(PreflightRequest(installedList), FFileSystemProbe);
    if (!refusal.empty()) {
      LogInfoFmt("%s %s not started in %s, nothing downloaded: %s", info.AppName,
                 info.AppSelectedVersion, FRootPath, refusal);
      Finish(false, refusal, code);
      return;
    }
  }
  if (info.DryRun) {
    FinishDryRun(code);
    return;
  }
  if (!info.PackageFiles.empty()) {
    if (!FDownloadFilesTaskController)
      throw std::runtime_error("No package download worker for the install");
    FDownloadFilesTaskController->Send(kMsgDownloadAppPackage,
                                       ObjectValue(std::move(FInstallOrUpdateInfo)));
    return;
  }
  if (FAppRunMode == aInstall) {
    SendProgress(0, 100, MessageTexts().StepCopying);
    const bool result = StageSetupFiles();
    SendProgress(100, 100, MessageTexts().StepCopying);
    Finish(result, FInstallOrUpdateResultMessage, FDownloadResult);
  } else {
    SendProgress(0, 100, MessageTexts().StepInstalling);
    const bool result = ApplyUpdate();
    Finish(result, FInstallOrUpdateResultMessage, FDownloadResult);
  }
}

void TInstallUpdateTask::FinishDryRun(std::int32_t code) {
  TChangeSummary& changes = FInstallUpdateReport->Changes;
  TChangeSummary planned = PlanOnly();
  changes.Added = std::move(planned.Added);
  changes.Replaced = std::move(planned.Replaced);
  changes.Removed = std::move(planned.Removed);
  FInstallUpdateReport->DryRun = true;
  Finish(true, std::string(), code);
}

TPreflightRequest TInstallUpdateTask::PreflightRequest(TValidityCheck& installedList) {
  const bool known = !FOldValidityXml.empty() &&
                     LoadCheckedValidityList(FOldValidityXml, installedList) == TListLoad::Loaded;
  TPreflightRequest request;
  request.NewList = &FFileObjects;
  request.InstalledList = known ? &installedList : nullptr;
  request.RootPath = FRootPath;
  request.RollBackPath = FConfigRollBackDir;
  request.CachePath = FAppDataDir;
  request.Downloads = &FInstallOrUpdateInfo->PackageFiles;
  return request;
}

void TInstallUpdateTask::OMDownloadAppPackageComplete(TMessageValue& value) {
  auto info = TakePayload<TInstallOrUpdateInfo>(value);
  if (!info || FFinished) return;
  FInstallOrUpdateInfo = std::move(info);
  const std::int32_t code = FInstallOrUpdateInfo->Result;
  // The batch has done its work; its requests are not needed while the files are applied.
  std::vector<TPackageFile>().swap(FInstallOrUpdateInfo->PackageFiles);
  if (code == 1 && !Cancelled()) {
    bool result;
    if (FAppRunMode == aInstall) {
      SendProgress(0, 100, MessageTexts().StepDownloading);
      result = StageSetupFiles();
    } else {
      SendProgress(0, 100, MessageTexts().StepInstalling);
      result = ApplyUpdate();
    }
    Finish(result, FInstallOrUpdateResultMessage, code);
    return;
  }
  LogInfoFmt("The packages of %s %s from %s were not all fetched into %s: download result %d%s",
             FInstallOrUpdateInfo->AppName, FInstallOrUpdateInfo->AppSelectedVersion,
             FInstallOrUpdateInfo->DownloadCredentials.ServerAddress,
             FInstallOrUpdateInfo->AppDataDirectory, code,
             std::string(Cancelled() ? ", cancelled" : ""));
  FinishFailedDownload(code, MessageTexts().PackageDownloadFailed,
                       FInstallOrUpdateInfo->FailedPackage, FInstallOrUpdateInfo->FailedOutcome);
}

void TInstallUpdateTask::FinishFailedDownload(std::int32_t code, const std::string& textForNotFound,
                                              const std::string& serverPath,
                                              const THttpOutcome& outcome) {
  // A transfer ended by the cancel is no failure of the server's: the window says it calmly.
  if (Cancelled()) {
    Finish(false, std::string(), code);
    return;
  }
  std::string text = ComposeFailureMessage(code, textForNotFound);
  // A batch that stopped without a file to blame (it threw) has no address to give.
  if (!serverPath.empty()) {
    text += kBlankLine + TransferFailureParagraph(
                             FInstallOrUpdateInfo->DownloadCredentials.ServerAddress + serverPath,
                             outcome, code);
  }
  Finish(false, text, code);
}

}  // namespace korvel
