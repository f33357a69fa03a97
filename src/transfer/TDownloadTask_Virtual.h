// Common base of the download workers: one HTTP client per worker, reused across its requests.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/TCredentials.h"
#include "transfer/THttpClient.h"
#include "workers/TWorker.h"

namespace korvel {

class TDownloadTask_Virtual : public TWorker {
 protected:
  TDownloadTask_Virtual();

  // DownloadToFile with this worker's client; a transfer in flight is aborted when the worker is
  // being stopped. Worker thread only.
  int DownloadToFile(std::recursive_mutex& lock, const TCredentials& credentials,
                     const std::string& relativePath, const std::string& target,
                     std::uint64_t maxBytes, const TTransferReuse& reuse = {});

  // This worker's client, for a batch that lends it to a fetch of its own. Worker thread only.
  THttpClient& Client() { return m_client; }

  // Whether a transfer of this worker is to end now: the worker is being stopped or cancelled,
  // or the worker it serves says its operation was cancelled. Worker thread (and the threads
  // of its transfers).
  bool TransferAborted();
  // The operation a request serves can be cancelled when this worker's own flag is not the one
  // set (a long-lived worker serving many): the request's transfers end once this says so. An
  // empty function for none. Worker thread only.
  void SetRequesterCancelled(std::function<bool()> cancelled);

  // Handle for a request that transfers: once it is handled, the connection and the transfer
  // library are let go, so that a client waiting between refreshes does not keep them loaded.
  void HandleTransfer(std::uint16_t msgID, std::function<void(TMessageValue&)> handler);

  // Removes the part files that earlier, ended transfers left in these folders, at the start of
  // a request that downloads into them.
  static void RemoveStalePartFilesIn(const std::set<std::string>& folders);
  // The same for the folders of these target files.
  static void RemoveStalePartFilesBeside(const std::vector<std::string>& targets);

 private:
  THttpClient m_client;
  std::function<bool()> m_requesterCancelled;
};

}  // namespace korvel
