#include "engine/TViewVersionChangeTask.h"

#include <gtest/gtest.h>

#include "config/ProcessUtils.h"
#include "transfer/TViewVersionChangeFileReport.h"
#include "transfer/TaskMessages.h"
#include "worker_chain_fixture.h"

namespace korvel {
namespace {

class ViewVersionChangeTaskTest : public test::WorkerChainTest {
 protected:
  TViewVersionChangeFileReport* Request(const std::string& serverPath) {
    messages.clear();
    if (workerTask) workerTask->Terminate();
    workerTask = CreateTask(std::make_unique<TViewVersionChangeTask>(), "change log", monitor);
    auto report = std::make_unique<TViewVersionChangeFileReport>();
    report->AppName = "Demo";
    report->ValidityData.ServerPath = serverPath;
    report->ValidityData.InstallPath = GetTempFolder() + "Changes.pdf";
    report->DownloadCredentials = credentials;
    report->DownloadTaskController = oneFileTask;
    report->SubTaskController = workerTask;
    workerTask->Send(kMsgDownloadVersionChange, ObjectValue(std::move(report)));
    return PayloadOf<TViewVersionChangeFileReport>(WaitFor(kMsgVersionChangeResult));
  }
};

TEST_F(ViewVersionChangeTaskTest, DocumentIsFetchedIntoTheTemporaryFolder) {
  Serve("v2/release notes.pdf", "first");
  Serve("v2/other.pdf", "second");
  auto* report = Request("v2/release notes.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DownloadResult, 1);
  EXPECT_EQ(report->AppName, "Demo");
  EXPECT_EQ(test::ReadTextFile(report->ValidityData.InstallPath), "first");
  EXPECT_EQ(server.Hits("/v2/release notes.pdf"), 1);

  // A later request replaces the earlier copy.
  report = Request("v2/other.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(test::ReadTextFile(report->ValidityData.InstallPath), "second");
}

TEST_F(ViewVersionChangeTaskTest, FailureComesBackAsItsCode) {
  auto* report = Request("v2/missing.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DownloadResult, 0);
}

}  // namespace
}  // namespace korvel
