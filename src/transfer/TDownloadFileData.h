// One file to download, and where the answer goes.
#pragma once

#include <cstdint>
#include <memory>

#include "catalogue/TValidityData.h"
#include "config/TCredentials.h"
#include "transfer/THttpClient.h"
#include "workers/TTaskControl.h"
#include "workers/TaskPayload.h"

namespace korvel {

class TDownloadFileData : public TaskPayload {
 public:
  // FileName (for progress texts), ServerPath (relative to the server address: folder and file
  // name), InstallPath (full local target path), MD5, Size.
  TValidityData ValidityData;
  std::int32_t RetMsgID = 0;
  // Only ServerAddress is used for the transfer; the account travels along but is never sent.
  TCredentials DownloadCredentials;
  std::int32_t DownloadResult = 0;
  // What the server or the transfer answered when DownloadResult is a failure of a web address
  // (set by the batch of catalogues and feeds), for messages that say why.
  THttpOutcome Outcome;
  // What the transfer may reuse of earlier downloads of this file (honoured by the batch of
  // catalogues and feeds).
  TTransferReuse Reuse;
  // Where a single-file download leaves what the server or the transfer answered, before it
  // answers with the bare result code; the requester reads it when the answer arrives. Null when
  // nobody asks.
  std::shared_ptr<THttpOutcome> OutcomeSink;
  // The worker that receives the answer of a single-file download.
  std::shared_ptr<TTaskControl> ReturnTaskController;

  // Copies all four fields of the given credentials.
  void SetDownloadCredentials(const TCredentials& credentials);
};

}  // namespace korvel
