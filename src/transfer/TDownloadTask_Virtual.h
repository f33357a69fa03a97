// Common base of the download workers: one HTTP client per worker, reused across its requests.
#pragma once

#include <mutex>
#include <string>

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
                     const std::string& relativePath, const std::string& target);

 private:
  THttpClient m_client;
};

}  // namespace korvel
