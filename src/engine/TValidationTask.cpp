/*
 * Carries one validity check through two messages: the first stores the report and passes a
 * request for the list to the download worker, and the second takes the result code, compares the
 * installed files with the list and gives the report back to the owner. The report and the list's
 * path are members because they must outlive the gap between the two messages. While a report is
 * held, a failed download, a refused list or an exception from the comparison still leads to a
 * result message. Once the report has been handed over, a further completion message does nothing.
 */
#include "engine/TValidationTask.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "catalogue/TValidityCheck.h"
#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "engine/ListSignature.h"
#include "engine/OrderedWork.h"
#include "engine/ValidationTool.h"
#include "transfer/TDownloadFileData.h"
#include "transfer/TProgressReport.h"
#include "transfer/TaskMessages.h"

namespace korvel {
namespace {

constexpr auto kProgressWait = std::chrono::milliseconds(100);
// Least time between two progress messages from the file loop, so that many small files do not
// each cost a message to the owner.
constexpr auto kProgressInterval = std::chrono::milliseconds(10);
// Result code of a list that arrived but cannot be used.
constexpr std::int32_t kListUnreadable = -3;

}  // namespace

TValidationTask::TValidationTask() {
  Handle(kMsgCheckValidity, [this](TMessageValue& value) { OMCheckValidity(value); });
  Handle(kMsgDownloadXMLComplete, [this](TMessageValue& value) { OMDownloadXMLComplete(value); });
}

// Reads the application's name from m_report, so it may be called only while the report is still
// held.
void TValidationTask::SendProgress(int step, int maxStep, const std::string& text) {
  SendToOwnerWait(kMsgProgress,
                  ObjectValue(std::make_unique<TProgressReport>(step, maxStep, text, m_report->AppName)),
                  kProgressWait);
}

void TValidationTask::OMCheckValidity(TMessageValue& value) {
  m_report = TakePayload<TValidationReport>(value);
  if (!m_report) return;
  auto request = std::make_unique<TDownloadFileData>();
  request->ValidityData.Assign(m_report->ValidityData);
  request->ValidityData.Size = m_report->ValidityData.Size;
  request->SetDownloadCredentials(m_report->DownloadCredentials);
  request->ReturnTaskController = m_report->SubTaskController;
  request->RetMsgID = kMsgDownloadXMLComplete;
  // Kept now because the request is moved away below, while CheckFiles needs the path once the
  // download has finished.
  m_listPath = request->ValidityData.InstallPath;
  if (!m_report->DownloadTaskController) throw std::runtime_error("No download worker for the validity list");
  SendProgress(0, 100, MessageTexts().StepDownloadingValidation);
  m_report->DownloadTaskController->Send(kMsgDownloadOneFile, ObjectValue(std::move(request)));
}

void TValidationTask::OMDownloadXMLComplete(TMessageValue& value) {
  const auto code = static_cast<std::int32_t>(AsInteger(value));
  // Null when no report was taken or it has already gone back; SendProgress below would
  // dereference it.
  if (!m_report) return;
  m_report->DownloadResult = code;
  SendProgress(100, 100, MessageTexts().StepDownloadingValidation);
  // Any code other than 1 skips the comparison and goes back to the owner unchanged in
  // DownloadResult.
  if (code == 1) {
    try {
      CheckFiles();
    } catch (const std::exception&) {
      // The rows collected so far still go back to the window.
    }
  }
  SendToOwner(kMsgValidationResult, ObjectValue(std::move(m_report)));
}

void TValidationTask::CheckFiles() {
  auto lastReport = std::chrono::steady_clock::now();
  TValidityCheck list;
  // A refused list is not kept where the next update would read it as the installed one.
  if (!CheckValidityList(m_report->DownloadCredentials, m_report->ValidityData,
                         m_report->AppName, m_report->Version, m_listPath)
           .empty()) {
    ::unlink(m_listPath.c_str());
    // Replaces the download's 1, so the owner can tell an unusable list from a check that found
    // nothing.
    m_report->DownloadResult = kListUnreadable;
    return;
  }
  if (LoadCheckedValidityList(m_listPath, list) != TListLoad::Loaded) {
    m_report->DownloadResult = kListUnreadable;
    return;
  }
  const auto& entries = list.ValidityData;
  const std::string root = m_report->AppRoot;
  std::vector<std::unique_ptr<TFileCheck>> checks(entries.size());
  // Both vectors get their full length first, because CheckInstalledFiles writes to them by index
  // and does not grow them.
  std::vector<TFileCompare> outcomes(entries.size(), fcMissing);
  const int count = list.Count();
  RunRunsInListOrder(
      entries.size(),
      [&](std::size_t first, std::size_t last) {
        CheckInstalledFiles(entries, first, last, root, checks, outcomes);
      },
      [&](std::size_t i) {
        // Copied before the switch moves checks[i] into a report list; the progress text below
        // still needs the name.
        const std::string fileName = checks[i]->FileName;
        switch (outcomes[i]) {
          case fcMatch:
            m_report->FoundFileList.push_back(std::move(checks[i]));
            break;
          case fcWrong:
            m_report->WrongFileList.push_back(std::move(checks[i]));
            break;
          default:
            m_report->MissingFileList.push_back(std::move(checks[i]));
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // With the last report at 0 ms, files handled at 4 and 9 ms send nothing and one at 12 ms
        // does; its step is i + 1 because i counts from zero.
        if (now - lastReport > kProgressInterval) {
          SendProgress(static_cast<int>(i) + 1, count,
                       FormatText(MessageTexts().StepValidatingFile.c_str(), fileName));
          lastReport = now;
        }
        // False once a cancellation or stop is requested; rows already moved into the report stay
        // there and are sent.
        return !Task().CancellationRequested() && !StopRequested();
      });
}

}  // namespace korvel
