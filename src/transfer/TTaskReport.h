// Base of the request and result payloads of the validation, change-log and install workers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/TValidityData.h"
#include "config/TCredentials.h"
#include "workers/TTaskControl.h"
#include "workers/TaskPayload.h"

namespace korvel {

class TTaskReport : public TaskPayload {
 public:
  // The one file the worker downloads first: ServerPath and local InstallPath.
  TValidityData ValidityData;
  std::string AppName;
  std::string AppRoot;
  // A copy of the application's server account: the application belongs to the window thread,
  // which may change it while the worker runs.
  TCredentials DownloadCredentials;
  std::int32_t DownloadResult = 0;
  // The shared single-file download worker.
  std::shared_ptr<TTaskControl> DownloadTaskController;
  // The worker handling this request (it receives the download's answer).
  std::shared_ptr<TTaskControl> SubTaskController;
};

}  // namespace korvel
