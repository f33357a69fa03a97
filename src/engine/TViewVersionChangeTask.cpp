#include "engine/TViewVersionChangeTask.h"

#include <stdexcept>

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
  request->RetMsgID = kMsgDownloadVersionChangeComplete;
  request->ReturnTaskController = m_report->SubTaskController;
  m_report->DownloadTaskController->Send(kMsgDownloadOneFile, ObjectValue(std::move(request)));
}

void TViewVersionChangeTask::OMDownloadVersionChangeComplete(TMessageValue& value) {
  const auto code = static_cast<std::int32_t>(AsInteger(value));
  if (!m_report) return;
  m_report->DownloadResult = code;
  SendToOwner(kMsgVersionChangeResult, ObjectValue(std::move(m_report)));
}

}  // namespace korvel
