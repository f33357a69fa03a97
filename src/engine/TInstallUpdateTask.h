// The worker that carries out one install or update of one application version.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/TValidityCheck.h"
#include "engine/InstallPreflight.h"
#include "engine/TFileApplier.h"
#include "transfer/TDownloadFileData.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TInstallUpdateReport.h"
#include "workers/TWorker.h"

namespace korvel {

// The user's text for a failed download: the proxy text for -4, the repository text for -2,
// textForNotFound for 0 and the connection text for anything else.
std::string ComposeFailureMessage(std::int32_t code, const std::string& textForNotFound);

// Name of the previous validity list, kept beside the current one.
inline constexpr const char* kOldValidityListName = "ValidityCheckOld.xml";
// Folder below the cache that holds the roll-back copies.
inline constexpr const char* kRollBackFolderName = "RollBackInfo";

// Message 4 (a TInstallOrUpdateInfo, handed over) starts the chain: setup program (install,
// answer 20), validity list (answer 18), missing package files through the package worker
// (17, answer 19), then the apply or staging phase; one report (21 or 22) ends it. Handlers run
// on the worker thread; the worker handles nothing after its report.
class TInstallUpdateTask : public TWorker, public TFileApplier {
 public:
  TInstallUpdateTask();
  ~TInstallUpdateTask() override;

  // Sets FAppDataDir, FConfigRollBackDir (both created when missing), FRootPath and the copies
  // of the request's name, version and mode; false when the application's name cannot serve
  // as a folder name.
  bool PreparePaths();
  // Fills the request's package files with the entries whose package file is not in the cache
  // with the right digest.
  void PlanDownloads();
  // Replaces how free space and write access are found out (tests).
  void SetFileSystemProbe(TFileSystemProbe probe) { FFileSystemProbe = std::move(probe); }

  std::unique_ptr<TInstallOrUpdateInfo> FInstallOrUpdateInfo;
  std::unique_ptr<TInstallUpdateReport> FInstallUpdateReport;
  std::shared_ptr<TTaskControl> FDownloadXmlTaskController;
  std::shared_ptr<TTaskControl> FDownloadFilesTaskController;
  std::shared_ptr<TTaskControl> FInstallUpdateController;
  std::int32_t FDownloadResult = 0;
  std::string FAppSelectedVersion;
  TAppRunMode FAppRunMode = aUpdate;

 protected:
  bool ApplyCancelled() override;
  void ReportApplyProgress(int step, int maxStep, const std::string& text) override;
  void SendSelfReplace(const std::string& swapper, const std::string& target,
                       const std::string& source) override;

 private:
  void OMInstallOrUpdateApplication(TMessageValue& value);
  void OMDownloadAppSetupComplete(TMessageValue& value);
  void OMDownloadAppVersionXMLComplete(TMessageValue& value);
  void OMDownloadAppPackageComplete(TMessageValue& value);

  // Finishes or undoes an update of the same application that a crash interrupted.
  void FinishInterruptedUpdateOf(const TInstallOrUpdateInfo& info);
  void RequestValidityList();
  void RunFinalPhase(bool installMode, const std::string& stepText);
  void Finish(bool result, const std::string& text, std::int32_t downloadResult);
  // Ends after a download that did not bring its file: with the text for its result code and
  // the address with what the server or the transfer answered, or with none when the person
  // cancelled. serverPath is relative to the operation's server.
  void FinishFailedDownload(std::int32_t code, const std::string& textForNotFound,
                            const std::string& serverPath, const THttpOutcome& outcome);
  // Ends a dry run once the list is read and the downloads are planned: the report says what
  // the run would change, and nothing was.
  void FinishDryRun(std::int32_t code);
  // A single-file download for this operation; its answer arrives as message retMsgID.
  void RequestOneFile(const TValidityData& file, std::int32_t retMsgID);
  void SendProgress(int step, int maxStep, const std::string& text);
  bool Cancelled();
  // The check of room and rights for the planned operation; loads the installation's list,
  // when it kept one, into installedList.
  TPreflightRequest PreflightRequest(TValidityCheck& installedList);

  bool FFinished = false;
  // What the server answered the single-file download under way (setup program or list).
  std::shared_ptr<THttpOutcome> FOneFileOutcome = std::make_shared<THttpOutcome>();
  TFileSystemProbe FFileSystemProbe;
  std::chrono::steady_clock::time_point FLastApplyProgress{};
};

}  // namespace korvel
