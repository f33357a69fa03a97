// The progress and the cancel of an update against a real web server that sends slowly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageTexts.h"
#include "install_chain_fixture.h"
#include "support/NginxServer.h"
#include "transfer/TInstallUpdateReport.h"
#include "transfer/TProgressReport.h"
#include "transfer/TaskMessages.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TListedFile;
using TSteady = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1024 * 1024;

// Content that differs from block to block, as a real program's does.
std::string Bytes(std::uint64_t size, char seed) {
  std::string content(size, '\0');
  // Within a block of 4096 bytes the values repeat every 256, and the shift adds one per block:
  // byte 0 is seed, byte 4096 is seed + 1. The whole pattern repeats only after 1 MiB.
  for (std::uint64_t i = 0; i < size; ++i)
    content[i] = static_cast<char>(seed + i * 31 + (i >> 12));
  return content;
}

class InstallProgressTest : public test::InstallChainTest {
 protected:
  void SetUp() override {
    InstallChainTest::SetUp();
    m_webRoot = Root() / "web";
    fs::create_directories(m_webRoot);
  }

  // Publishes the files as version 2.0 on an nginx that sends each answer at most
  // bytesPerSecond, and points the operation at it.
  void Publish(std::vector<TListedFile> files, std::uint64_t bytesPerSecond) {
    // The files come in by value, so setting ServerPath leaves the caller's constants alone. It is
    // set before the list is written, since the list is built from these same entries.
    for (auto& file : files) {
      file.ServerPath = "v2/" + file.InstallPath;
      test::WriteTextFile(m_webRoot / (file.ServerPath + file.FileName), file.Content);
    }
    test::WriteTextFile(m_webRoot / "v2/ValidityCheck.xml", test::ValidityListXml(files));
    m_nginx =
        std::make_unique<test::NginxServer>(m_webRoot, Root() / "nginx", false, bytesPerSecond);
    // StartInstallOrUpdate puts the credentials into its request, so Publish has to run before it.
    credentials.ServerAddress = m_nginx->BaseUrl();
  }

  std::vector<const TProgressReport*> Reports() const {
    std::vector<const TProgressReport*> reports;
    for (const test::TReceived* message : MessagesNumbered(kMsgProgress)) {
      // The pointers belong to the received messages and are good only while those are kept. A
      // payload of another type comes out as null.
      reports.push_back(dynamic_cast<const TProgressReport*>(message->Payload.get()));
    }
    return reports;
  }

  fs::path m_webRoot;
  std::unique_ptr<test::NginxServer> m_nginx;
};

TEST_F(InstallProgressTest, TheBarMovesWithTheBytesOfEachFileAndEndsFull) {
  const TListedFile big{"", "big.bin", Bytes(6 * kMiB, 'a')};
  const TListedFile table{"data/", "table.dat", Bytes(kMiB, 'b')};
  const TListedFile notes{"", "notes.txt", "notes 2.0"};
  // 6 MiB at 4 MiB a second take about 1.5 seconds, long enough for reports in the middle of
  // big.bin.
  Publish({big, table, notes}, 4 * kMiB);
  const auto started = TSteady::now();
  StartInstallOrUpdate(aUpdate);
  auto* report = PayloadOf<TInstallUpdateReport>(WaitFor(kMsgUpdateResult));
  const double seconds = std::chrono::duration<double>(TSteady::now() - started).count();
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(report->InstallUpdateResult) << report->InstallOrUpdateResultMessage;

  // The list itself is not counted: 6291456 + 1048576 + 9 = 7340041 bytes.
  const std::uint64_t downloadTotal =
      big.Content.size() + table.Content.size() + notes.Content.size();
  const std::vector<const TProgressReport*> reports = Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front()->SetupName, MessageTexts().StepDownloadingValidation);
  int lastStep = 0;
  std::uint64_t lastDownloaded = 0;
  bool midBigFile = false, speedShown = false;
  const TProgressReport* lastDownload = nullptr;
  for (const TProgressReport* progress : reports) {
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->AppName, "Demo");
    EXPECT_GE(progress->Step, lastStep) << "the bar never goes back: " << progress->SetupName;
    lastStep = progress->Step;
    if (progress->TotalBytes != downloadTotal || progress->FileCount != 3) continue;
    // The copy step can show the same total, so the step's text is checked as well. DoneBytes is
    // thus compared only within the download and may start again in the next step.
    if (progress->SetupName.rfind("Step 1/2: Downloading ", 0) != 0) continue;
    lastDownload = progress;
    EXPECT_GE(progress->DoneBytes, lastDownloaded);
    lastDownloaded = progress->DoneBytes;
    // The big file alone fills most of the download: the bar moves while it arrives.
    if (progress->SetupName == "Step 1/2: Downloading big.bin..." && progress->DoneBytes > 0 &&
        progress->DoneBytes < big.Content.size()) {
      // Only a figure strictly between nothing and the whole file counts, since reports at the
      // start and the end of the file would come even if the bar stood still in between.
      midBigFile = true;
    }
    speedShown = speedShown || (progress->BytesPerSecond > 0 && progress->SecondsLeft >= 0);
  }
  EXPECT_TRUE(midBigFile) << "no report while the large file arrived";
  EXPECT_TRUE(speedShown);
  ASSERT_NE(lastDownload, nullptr);
  EXPECT_EQ(lastDownload->DoneBytes, downloadTotal) << "the download's figures reach its total";
  EXPECT_EQ(lastDownload->FileNumber, 3);
  // The copy step finishes the bar.
  EXPECT_EQ(reports.back()->Step, reports.back()->MaxStep);
  // Nothing was installed or cached before, so the copy step handles exactly the bytes that were
  // downloaded.
  EXPECT_EQ(reports.back()->DoneBytes, reports.back()->TotalBytes);
  EXPECT_EQ(reports.back()->TotalBytes, downloadTotal);
  // At most about ten a second, besides the reports that start and end a step.
  EXPECT_LE(static_cast<double>(reports.size()), 10 * seconds + 8)
      << reports.size() << " in " << seconds << " s";
}

TEST_F(InstallProgressTest, ACancelInTheMiddleOfALargeFileEndsAtOnceAndChangesNothing) {
  const TListedFile oldProgram{"", "main.bin", "main 1.0"};
  const TListedFile oldTable{"data/", "table.dat", "table 1.0"};
  for (const TListedFile& file : {oldProgram, oldTable}) test::PutInstalled(m_root, file);
  test::WriteTextFile(m_userData + "ValidityCheck.xml",
                      test::ValidityListXml({oldProgram, oldTable}));
  // Holds the names only, which is why the contents are read again at the end.
  const std::vector<std::string> before = test::FilesBelow(m_root);

  // 64 MiB at 4 MiB a second need about 16 seconds. The cancel comes after a little over 2 MiB,
  // roughly half a second in, so an end within one second of it cannot be the download finishing.
  const TListedFile newProgram{"", "main.bin", Bytes(64 * kMiB, 'c')};
  const TListedFile newTable{"data/", "table.dat", "table 2.0"};
  Publish({newTable, newProgram}, 4 * kMiB);
  StartInstallOrUpdate(aUpdate);
  // Cancelled as the application's cancel does it, once a good part of the large file is in.
  const bool underWay = dispatcher.RunUntil(
      [&] {
        for (const TProgressReport* progress : Reports()) {
          if (progress->SetupName == "Step 1/2: Downloading main.bin..." &&
              progress->DoneBytes > 2 * kMiB) {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(underWay);
  const auto cancelled = TSteady::now();
  // Both are told: filesTask is in the middle of the transfer, while workerTask runs the chain
  // that the report comes from.
  filesTask->Cancel();
  workerTask->Cancel();
  auto* report = PayloadOf<TInstallUpdateReport>(WaitFor(kMsgUpdateResult));
  const auto took = TSteady::now() - cancelled;
  ASSERT_NE(report, nullptr);
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_FALSE(report->InstallUpdateResult);
  EXPECT_EQ(report->InstallOrUpdateResultMessage, "") << "a cancel is no failure of the connection";

  EXPECT_EQ(test::FilesBelow(m_root), before) << "no staged copy is left behind";
  EXPECT_EQ(test::ReadTextFile(m_root + "main.bin"), oldProgram.Content);
  EXPECT_EQ(test::ReadTextFile(m_root + "data/table.dat"), oldTable.Content);
  // The stored list must go on describing the files that are installed, as a later update works
  // out from it which files to remove.
  EXPECT_EQ(test::ReadTextFile(m_userData + "ValidityCheck.xml"),
            test::ValidityListXml({oldProgram, oldTable}));
}

}  // namespace
}  // namespace korvel
