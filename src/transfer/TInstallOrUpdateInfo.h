// One install or update request, built by the main window and owned by the install worker for
// the whole operation (lent to the package download worker in between).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/TValidityData.h"
#include "config/TCredentials.h"
#include "transfer/THttpClient.h"
#include "transfer/TOperationProgress.h"
#include "transfer/TPackageFile.h"
#include "workers/TTaskControl.h"
#include "workers/TaskPayload.h"

namespace korvel {

enum TAppRunMode : std::uint8_t {
  aUpdate = 0,   // file-by-file update
  aInstall = 1,  // download and run a setup program
  // file-by-file install of a version without a setup program into a folder the person chose:
  // the update's steps into an empty or new folder
  aInstallFiles = 2,
};

class TInstallOrUpdateInfo : public TaskPayload {
 public:
  // Package files still to download, into the cache below AppDataDirectory.
  std::vector<TPackageFile> PackageFiles;
  std::string AppName;
  std::string AppVersion;
  std::string AppSelectedVersion;
  std::string AppRoot;      // with trailing separator
  std::int32_t Result = 0;  // download result code of the package batch
  // The package that ended the batch (server path and file name) and what the server or the
  // transfer answered for it, so that the failure can say where and why.
  std::string FailedPackage;
  THttpOutcome FailedOutcome;
  TAppRunMode RunMode = aUpdate;
  std::string AppXmlFileLocation;
  // A copy of the application's server account: the application belongs to the window thread,
  // which may change it while this operation's workers run.
  TCredentials DownloadCredentials;
  std::string ConfigRepository;
  std::string AppDataDirectory;
  // Counted handles. The install worker's own handle lives here too, so the worker keeps itself
  // referenced until it is terminated: owners terminate workers rather than just dropping them.
  std::shared_ptr<TTaskControl> DownloadFilesTaskController;
  std::shared_ptr<TTaskControl> DownloadOneFileTaskController;
  std::shared_ptr<TTaskControl> InstallUpdateTaskController;
  std::int32_t RetMsgID = 0;  // 21 for an update, 22 for an install
  // The operation's one progress bar, which the package batch moves on and the copy step
  // finishes; null before the files are planned.
  std::shared_ptr<TOperationProgress> Progress;
  // Find out what the operation would change and download, change nothing, and report that.
  bool DryRun = false;
  TValidityData SetupData;
  TValidityData XMLValidityData;
};

}  // namespace korvel
