/*
 * Takes the messages that workers post to the main window and hands each payload to whatever
 * finishes the work: the refresh cycle for catalogue batches, the operations object for work on
 * one application, and an application frame for progress. A worker's end arrives as a message too
 * and goes to WorkerEnded, which turns it into a failed result so that nothing keeps waiting. The
 * class holds no state besides the controller reference, so frames, workers and applications are
 * looked up afresh for each message.
 */
#include "app/TMessageDispatch.h"

#include "app/ProgressFigures.h"
#include "app/TApplicationOperations.h"
#include "app/TMainController.h"
#include "app/TRefreshCycle.h"
#include "catalogue/TKorvelApplications.h"
#include "servers/TKorvelServerManager.h"
#include "transfer/TDownloadFileDataList.h"
#include "transfer/TInstallUpdateReport.h"
#include "transfer/TProgressReport.h"
#include "transfer/TStringListPayload.h"
#include "transfer/TValidationReport.h"
#include "transfer/TViewVersionChangeFileReport.h"
#include "transfer/TaskMessages.h"

namespace korvel {

namespace {

// Result code standing for a batch that never came back.
constexpr int kBatchLost = -5;

}  // namespace

TMessageDispatch::TMessageDispatch(TMainController& controller) : m_controller(controller) {}

// A case takes its payload out of the message before anything else, so an early return still frees
// it. A missing payload ends the case, except for the catalogue batch.
void TMessageDispatch::OmniEventMonitorTaskMessage(TTaskControl& task, TOmniMessage& message) {
  TApplicationOperations& operations = m_controller.Operations();
  switch (message.MsgID) {
    case kMsgProgress: {
      auto report = TakePayload<TProgressReport>(message.Value);
      if (!report) return;
      // An unattended run gets the figures as well as the frame. The two are independent: an
      // application without a frame still has its progress reported.
      if (m_controller.AppRunMode() == runSilentUpdate) m_controller.ReportUnattendedProgress(*report);
      if (TAppFrame* frame = m_controller.FindFrame(report->AppName)) {
        frame->SetSetupName(ProgressLine(*report));
        frame->StepProgress(report->Step, report->MaxStep);
      }
      return;
    }
    case kMsgStartFileSwapper: {
      auto paths = TakePayload<TStringListPayload>(message.Value);
      if (paths) operations.StartFileSwapper(*paths);
      return;
    }
    case kMsgDownloadXMLFilesComplete:
      // Passed on unchecked, even when null: the refresh cycle has to run its closing steps, which
      // set the timer and the Refresh button again.
      m_controller.RefreshCycle().DoDisplayUpdates(TakePayload<TDownloadFileDataList>(message.Value));
      return;
    case kMsgValidationResult: {
      auto report = TakePayload<TValidationReport>(message.Value);
      if (!report) return;
      operations.DoPublishValidationResult(report->AppName, report->DownloadResult,
                                           report->FoundFileList, report->MissingFileList,
                                           report->WrongFileList);
      return;
    }
    case kMsgUpdateResult: {
      auto report = TakePayload<TInstallUpdateReport>(message.Value);
      if (report) operations.DoPublishInstallOrUpdateResult(*report);
      return;
    }
    case kMsgInstallResult: {
      auto report = TakePayload<TInstallUpdateReport>(message.Value);
      if (!report) return;
      operations.DoInstallKorvelApp(report->AppName, report->AppSelectedVersion,
                                    report->InstallUpdateResult, report->SetupFileDir,
                                    report->InstallOrUpdateResultMessage);
      return;
    }
    case kMsgVersionChangeResult: {
      auto report = TakePayload<TViewVersionChangeFileReport>(message.Value);
      if (!report) return;
      operations.DoDisplayVersionChange(report->DownloadResult, report->ValidityData.InstallPath,
                                        report->AppName);
      return;
    }
    case kMsgWorkerEnded:
      WorkerEnded(task);
      return;
    default:
      return;
  }
}

// Tells the shared workers apart from an operation's own worker by address. The comparison comes
// before the worker is recreated, and task is not used after that in either of the first two
// branches.
void TMessageDispatch::WorkerEnded(TTaskControl& task) {
  if (m_controller.DownloadManyFilesTaskController().get() == &task) {
    // The batch in flight will never be answered; without this the server manager would stay
    // downloading for good. A new worker takes the next batch.
    m_controller.RecreateBatchWorker();
    // A worker that ends between batches has nothing to fail, and BatchFailed would reload and
    // redraw the catalogues for no reason. The code -5 has no text of its own in the refresh
    // cycle, so no warning box appears, but the download state still becomes failed.
    if (m_controller.KorvelServerManager().RunState() == rsDownloading) {
      m_controller.RefreshCycle().BatchFailed(kBatchLost);
    }
    return;
  }
  if (m_controller.DownloadOneFileTaskController().get() == &task) {
    // Every operation waiting for a single download would wait for ever.
    m_controller.RecreateOneFileWorker();
    if (TKorvelApplications* applications = m_controller.AppsManager()) {
      for (int index = 0; index < applications->ApplicationCount(); ++index) {
        TKorvelApplication* application = applications->Items(index);
        // The first handle that is set stands for the application, so each application is reported
        // at most once, even if several handles are set.
        for (const auto* handle : {&application->InstallUpdateTask, &application->ValidationTask,
                                   &application->ViewVersionChangeTask}) {
          if (*handle) {
            m_controller.Operations().HandleWorkerEnded(**handle);
            break;
          }
        }
        // Handling a failure may end the program, so this is checked before the next application
        // is touched.
        if (m_controller.Terminated()) return;
      }
    }
    return;
  }
  // Neither shared worker, so it belongs to a single operation and is reported directly.
  m_controller.Operations().HandleWorkerEnded(task);
}

}  // namespace korvel
