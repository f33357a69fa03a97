/*
 * Runs the change log worker through the real one-file download worker against a local HTTP server
 * and checks the report it sends back. Request sets up a fresh worker, sends it a report naming
 * the document and waits for the result message. The tests then look at the result code and at the
 * file on disk. All requests in a test ask for the same target path, so later ones also show what
 * happens to an earlier copy.
 */
#include "engine/TViewVersionChangeTask.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/ProcessUtils.h"
#include "transfer/DownloadTask.h"
#include "transfer/TViewVersionChangeFileReport.h"
#include "transfer/TaskMessages.h"
#include "worker_chain_fixture.h"

namespace korvel {
namespace {

class ViewVersionChangeTaskTest : public test::WorkerChainTest {
 protected:
  // The returned report belongs to the messages vector, so it is valid only until the next Request
  // clears that vector. Null means that no result of the expected type arrived. An empty sha256 or
  // size stands for a catalogue that lists none.
  TViewVersionChangeFileReport* Request(const std::string& serverPath,
                                        const std::string& sha256 = "",
                                        const std::string& size = "") {
    // WaitFor looks through all stored messages, so a result left from an earlier request would
    // end the wait at once with the old report.
    messages.clear();
    if (workerTask) workerTask->Terminate();
    workerTask = CreateTask(std::make_unique<TViewVersionChangeTask>(), "change log", monitor);
    auto report = std::make_unique<TViewVersionChangeFileReport>();
    report->AppName = "Demo";
    report->ValidityData.ServerPath = serverPath;
    report->ValidityData.SHA256 = sha256;
    report->ValidityData.Size = size;
    report->ValidityData.InstallPath = GetTempFolder() + "Changes.pdf";
    report->DownloadCredentials = credentials;
    report->DownloadTaskController = oneFileTask;
    // The report carries a handle to the very worker that handles it. The fixture therefore drops
    // received messages before it resets the workers.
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
  // The blank in the name has to survive the trip through the URL, since the server looks files up
  // by their decoded path.
  EXPECT_EQ(server.Hits("/v2/release notes.pdf"), 1);

  // A later request replaces the earlier copy.
  report = Request("v2/other.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(test::ReadTextFile(report->ValidityData.InstallPath), "second");
}

// The change log is opened by a desktop program: only the bytes the catalogue lists are kept.
TEST_F(ViewVersionChangeTaskTest, AChangeLogWithOtherBytesThanListedIsRefusedAndRemoved) {
  // sha256("first")
  const std::string listed = "a7937b64b8caa58f03721bb6bacf5c78cb235febe0e70b1b84cd99541461a08e";
  // The three files separate the checks: genuine.pdf fits size and digest, same-size.pdf has the
  // listed 5 bytes but another digest, and longer.pdf has 1,048,576 bytes where 5 are listed.
  Serve("v2/genuine.pdf", "first");
  Serve("v2/same-size.pdf", "fir5t");
  Serve("v2/longer.pdf", std::string(1 << 20, 'x'));
  auto* report = Request("v2/genuine.pdf", listed, "5");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DownloadResult, 1);
  EXPECT_EQ(test::ReadTextFile(report->ValidityData.InstallPath), "first");
  for (const char* path : {"v2/same-size.pdf", "v2/longer.pdf"}) {
    report = Request(path, listed, "5");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->DownloadResult, kDownloadOtherFailure) << path;
    // The genuine copy was stored by the request before, so a refusal must leave neither the new
    // bytes nor the old document behind.
    EXPECT_FALSE(std::filesystem::exists(report->ValidityData.InstallPath)) << path;
  }
  // Where repositories must be signed, a change log listed without a digest is not opened.
  SetVariable("KORVEL_TRUSTED_KEYS", "configured-key");
  report = Request("v2/genuine.pdf");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DownloadResult, kDownloadOtherFailure);
}

TEST_F(ViewVersionChangeTaskTest, FailureComesBackAsItsCode) {
  auto* report = Request("v2/missing.pdf");
  ASSERT_NE(report, nullptr);
  // The path was never served, so the server answers 404. This arrives as 0, distinct from the
  // kDownloadOtherFailure of refused content.
  EXPECT_EQ(report->DownloadResult, 0);
}

}  // namespace
}  // namespace korvel
