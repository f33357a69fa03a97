/*
 * Fetches a change log in two steps: the first message stores the report and sends a download
 * request built from it, the second checks the fetched file and returns the report to the owner.
 * The report is held in m_report between the two and given up with the result, so a completion
 * without a report is ignored. A file that fails the check is deleted and reported as a failed
 * download.
 */
#include "engine/TViewVersionChangeTask.h"

#include <unistd.h>

#include <stdexcept>

#include "catalogue/TTrustedKeys.h"
#include "common/KvlLogging.h"
#include "common/StringUtils.h"
#include "engine/ListSignature.h"
#include "transfer/DownloadTask.h"
#include "transfer/TDownloadFileData.h"
#include "transfer/TaskMessages.h"

namespace korvel {

TViewVersionChangeTask::TViewVersionChangeTask() {
  Handle(kMsgDownloadVersionChange, [this](TMessageValue& value) { OMDownloadVersionChange(value); });
  Handle(kMsgDownloadVersionChangeComplete,
         [this](TMessageValue& value) { OMDownloadVersionChangeComplete(value); });
}

void TViewVersionChangeTask::OMDownloadVersionChange(TMessageValue& value) {
  m_report = TakePayload<TViewVersionChangeFileReport>(value);
  if (!m_report) return;
  if (!m_report->DownloadTaskController) throw std::runtime_error("No download worker for the change log");
  auto request = std::make_unique<TDownloadFileData>();
  request->ValidityData.Assign(m_report->ValidityData);
  request->ValidityData.Size = m_report->ValidityData.Size;
  request->SetDownloadCredentials(m_report->DownloadCredentials);
  // The result code must come back under this id, since it is the one whose handler completes the
  // report.
  request->RetMsgID = kMsgDownloadVersionChangeComplete;
  request->ReturnTaskController = m_report->SubTaskController;
  m_report->DownloadTaskController->Send(kMsgDownloadOneFile, ObjectValue(std::move(request)));
}

void TViewVersionChangeTask::OMDownloadVersionChangeComplete(TMessageValue& value) {
  const auto code = static_cast<std::int32_t>(AsInteger(value));
  if (!m_report) return;
  m_report->DownloadResult = code;
  // Refers into the report, so it may be used only until the report is moved out at the end.
  const TValidityData& listed = m_report->ValidityData;
  // The change log is opened by a desktop program: bytes other than the catalogue lists, or
  // from a signed repository that lists none, are refused like a damaged package.
  const bool unlisted = TrimBlanks(listed.SHA256).empty();
  // Only a fetched file is checked; other codes pass through. Without a listed SHA-256 the file is
  // refused outright when signing keys are required, otherwise the size and digest comparison
  // decides.
  if (code == kDownloadFetched &&
      ((unlisted && TTrustedKeys::FromSettings().Required()) ||
       !MatchesListedSizeAndSha256(listed.InstallPath, listed))) {
    LogInfoFmt("The change log %s does not have the digest its catalogue lists; not opened",
               listed.ServerPath);
    ::unlink(listed.InstallPath.c_str());
    // Overwrites the fetched code, so the owner does not take the deleted file for a usable one.
    m_report->DownloadResult = kDownloadOtherFailure;
  }
  SendToOwner(kMsgVersionChangeResult, ObjectValue(std::move(m_report)));
}

}  // namespace korvel
