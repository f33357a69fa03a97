#include "transfer/TDownloadTask_Virtual.h"

#include "transfer/DownloadTask.h"

namespace korvel {

TDownloadTask_Virtual::TDownloadTask_Virtual() {
  // Without this a terminate would wait for a slow transfer to finish on its own.
  m_client.SetAbortCheck([this] { return StopRequested(); });
}

int TDownloadTask_Virtual::DownloadToFile(std::recursive_mutex& lock, const TCredentials& credentials,
                                          const std::string& relativePath, const std::string& target) {
  return korvel::DownloadToFile(lock, credentials, relativePath, target, &m_client);
}

}  // namespace korvel
