// The shared single-file download worker (message 3), answering the worker that asked.
#pragma once

#include "transfer/TDownloadTask_Virtual.h"

namespace korvel {

class TDownloadOneFileTask : public TDownloadTask_Virtual {
 public:
  TDownloadOneFileTask();

 private:
  // Downloads the file of a TDownloadFileData under OneFileLock and sends its RetMsgID with the
  // result code to its ReturnTaskController; 0 when the download raised. Worker thread.
  void OMTHDownloadOneFile(TMessageValue& value);
};

}  // namespace korvel
