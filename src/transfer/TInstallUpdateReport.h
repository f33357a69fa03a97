// The final report of an install or update.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/TChangeSummary.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TTaskReport.h"

namespace korvel {

class TInstallUpdateReport : public TTaskReport {
 public:
  std::string AppSelectedVersion;
  // The code of the download that failed, when one did. Hides the base field of the same name
  // on purpose: both exist and are separate (TTaskReport::DownloadResult).
  std::int32_t DownloadResult = 0;
  bool InstallUpdateResult = false;
  TAppRunMode AppRunMode = aUpdate;
  std::string InstallOrUpdateResultMessage;  // empty when there is nothing to say
  std::string SetupFileDir;                  // install only
  std::string AppRoot;                       // the installation folder, trailing separator
  // A failed operation could not put the installation back as it was; otherwise a failure
  // leaves the folder as it found it.
  bool RestoreFailed = false;
  // The request was a dry run: nothing was changed, Changes says what the run would change.
  bool DryRun = false;
  // What the operation changed (or, in a dry run, would change); empty after a failure.
  TChangeSummary Changes;
};

}  // namespace korvel
