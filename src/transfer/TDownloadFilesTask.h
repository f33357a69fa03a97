// The batch download worker: package files of an install (message 17) and catalogue and feed
// files (message 28), one batch at a time across all such workers.
#pragma once

#include "transfer/TDownloadTask_Virtual.h"
#include "transfer/TPackageFile.h"

namespace korvel {

// How long a progress report waits for room before it is dropped.
inline constexpr auto kProgressWait = std::chrono::milliseconds(100);

// For a listed size that reads as 0, creates (or truncates) the empty target file; true when the
// size is such and the file now exists. Throws std::runtime_error for a size that is not a whole
// number. A blank size is left alone.
bool PrepareEmptyFile(const std::string& size, const std::string& target);

class TDownloadFilesTask : public TDownloadTask_Virtual {
 public:
  TDownloadFilesTask();

 private:
  // Downloads the package list of a TInstallOrUpdateInfo in order, stopping at the first failed
  // entry that is not empty or when cancelled, with progress to the owner; always hands the info
  // back with message 19 to its InstallUpdateTaskController. Worker thread.
  void OMDownloadAppPackage(TMessageValue& value);
  // Downloads every entry of a TDownloadFileDataList into its DownloadResult and hands the list
  // to the owner under its RetMsgID (27 with no object when none came). Worker thread.
  void OMDownloadXMLFiles(TMessageValue& value);
};

}  // namespace korvel
