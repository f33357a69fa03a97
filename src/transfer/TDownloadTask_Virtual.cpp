/*
 * Wraps a worker's HTTP client with cancellation and clean-up. While a transfer runs, the client
 * polls TransferAborted, which combines the worker's own flags with the check set for the current
 * request.
 */
#include "transfer/TDownloadTask_Virtual.h"

#include <filesystem>
#include <set>

#include "transfer/DownloadTask.h"
#include "transfer/PartFiles.h"

namespace korvel {

TDownloadTask_Virtual::TDownloadTask_Virtual() {
  // Without this a terminate or a cancel would wait for a slow transfer to finish on its own: a
  // large file takes minutes, and a cancel must end the operation at once.
  m_client.SetAbortCheck([this] { return TransferAborted(); });
}

void TDownloadTask_Virtual::HandleTransfer(std::uint16_t msgID,
                                           std::function<void(TMessageValue&)> handler) {
  Handle(msgID, [this, handler = std::move(handler)](TMessageValue& value) {
    handler(value);
    // Close drops the curl handle and library but not the abort check, so the next request reopens
    // without setting it again.
    m_client.Close();
  });
}

bool TDownloadTask_Virtual::TransferAborted() {
  if (StopRequested() || Task().CancellationRequested()) return true;
  // Tested first because calling an empty std::function throws.
  return m_requesterCancelled && m_requesterCancelled();
}

void TDownloadTask_Virtual::SetRequesterCancelled(std::function<bool()> cancelled) {
  m_requesterCancelled = std::move(cancelled);
}

int TDownloadTask_Virtual::DownloadToFile(std::recursive_mutex& lock, const TCredentials& credentials,
                                          const std::string& relativePath, const std::string& target,
                                          std::uint64_t maxBytes, const TTransferReuse& reuse) {
  // The qualification is needed: inside the class the plain name finds this method, not the free
  // function.
  return korvel::DownloadToFile(lock, credentials, relativePath, target, &m_client, maxBytes, reuse);
}

void TDownloadTask_Virtual::RemoveStalePartFilesBeside(const std::vector<std::string>& targets) {
  std::set<std::string> folders;
  // The set merges repeats: /a/x and /a/y lead to one sweep of /a.
  for (const std::string& target : targets) folders.insert(std::filesystem::path(target).parent_path().string());
  RemoveStalePartFilesIn(folders);
}

void TDownloadTask_Virtual::RemoveStalePartFilesIn(const std::set<std::string>& folders) {
  for (const std::string& folder : folders) {
    // A bare file name such as setup.bin has an empty parent path and is skipped.
    if (!folder.empty()) RemoveStalePartFiles(folder);
  }
}

}  // namespace korvel
