/*
 * Answers single-file download requests from other workers, using the base class's HTTP client. A
 * request's payload is taken under the one-file lock, its file is fetched, and the outcome and
 * then the result code go back to the requester.
 */
#include "transfer/TDownloadOneFileTask.h"

#include <exception>

#include "common/KvlLogging.h"
#include "transfer/DownloadTask.h"
#include "transfer/TDownloadFileData.h"
#include "transfer/TaskMessages.h"

namespace korvel {

TDownloadOneFileTask::TDownloadOneFileTask() {
  HandleTransfer(kMsgDownloadOneFile, [this](TMessageValue& value) { OMTHDownloadOneFile(value); });
}

void TDownloadOneFileTask::OMTHDownloadOneFile(TMessageValue& value) {
  std::lock_guard lock(OneFileLock());
  std::unique_ptr<TDownloadFileData> data = TakePayload<TDownloadFileData>(value);
  if (!data) {
    LogInfo("Single-file download request without a file");
    return;
  }
  // Stays the answer when the code in the try block throws, so the requester still gets a reply.
  int result = kDownloadNotFetched;
  // This worker serves every operation; the one waiting for this file may have been cancelled.
  if (const std::shared_ptr<TTaskControl> requester = data->ReturnTaskController) {
    SetRequesterCancelled([requester] { return requester->CancellationRequested(); });
  }
  try {
    RemoveStalePartFilesBeside({data->ValidityData.InstallPath});
    Client().ClearLastOutcome();
    result = DownloadToFile(OneFileLock(), data->DownloadCredentials, data->ValidityData.ServerPath,
                            data->ValidityData.InstallPath, DownloadCapFor(data->ValidityData.Size));
  } catch (const std::exception& error) {
    LogInfoFmt("Download of %s failed: %s", data->ValidityData.FileName, std::string(error.what()));
  }
  // Also reached after a caught exception. Left in place, this requester's cancellation would
  // abort the next request's transfer too.
  SetRequesterCancelled({});
  // Filled before the reply is sent, so the outcome is there when the requester handles the
  // message.
  if (data->OutcomeSink) *data->OutcomeSink = Client().LastOutcome();
  if (data->ReturnTaskController) {
    data->ReturnTaskController->Send(static_cast<std::uint16_t>(data->RetMsgID), std::int64_t{result});
  } else {
    LogInfoFmt("Download of %s has nobody to answer", data->ValidityData.FileName);
  }
}

}  // namespace korvel
