/*
 * Runs the validation worker against an installed tree and a served list, and checks the report it
 * sends back. A test first installs its files and serves v2/ValidityCheck.xml, then calls
 * Validate, since the worker fetches the list during that call. DownloadResult tells how the list
 * fared: 1 when it was accepted, 0 when the server has none, -3 when it was refused. The found,
 * wrong and missing rows mean something only after a 1, though a cancel can cut them short.
 */
#include "engine/TValidationTask.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "transfer/TProgressReport.h"
#include "transfer/TValidationReport.h"
#include "transfer/TaskMessages.h"
#include "worker_chain_fixture.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TListedFile;

class ValidationTaskTest : public test::WorkerChainTest {
 protected:
  void SetUp() override {
    WorkerChainTest::SetUp();
    m_root = (Root() / "app").string() + "/";
    m_userData = (Root() / "userdata" / "Demo").string() + "/";
    fs::create_directories(m_root);
    fs::create_directories(m_userData);
  }

  TValidationReport* Validate(bool cancelFirst = false) {
    return WorkerChainTest::Validate(m_root, m_userData + "ValidityCheck.xml", cancelFirst);
  }

  // Reduces rows to names, so one comparison checks number, order and identity together.
  static std::vector<std::string> Names(const std::vector<std::unique_ptr<TFileCheck>>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row->FileName);
    return names;
  }

  std::string m_root, m_userData;
};

TEST_F(ValidationTaskTest, FilesAreSortedIntoFoundWrongAndMissingInListOrder) {
  std::vector<TListedFile> files;
  for (int i = 0; i < 40; ++i) {
    // Counting from 100 keeps every number at three digits, so text order equals list order:
    // file100 to file139. Counting from 0 would sort file10 before file2 and break the order check
    // below.
    TListedFile file{"sub/", "file" + std::to_string(100 + i) + ".txt", "content " + std::to_string(i)};
    test::PutInstalled(m_root, file);
    files.push_back(file);
  }
  // Entries 3 and 4 list the right digest in another form, one in lower case and one with spaces
  // around it. Both must still count as found.
  files[3].MD5Override = test::ListedDigest({"", "", files[3].Content});
  for (auto& c : files[3].MD5Override) c = static_cast<char>(std::tolower(c));
  files[4].MD5Override = "  " + test::ListedDigest(files[4]) + " ";
  test::WriteTextFile(m_root + "sub/" + files[10].FileName, "changed");
  fs::remove(m_root + "sub/" + files[20].FileName);
  Serve("v2/ValidityCheck.xml", test::ValidityListXml(files));

  auto* report = Validate();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->DownloadResult, 1);
  // 40 files less one changed and one removed.
  ASSERT_EQ(report->FoundFileList.size(), 38u);
  EXPECT_EQ(report->FoundFileList[3]->FileName, "file103.txt");
  EXPECT_EQ(report->FoundFileList[4]->FileName, "file104.txt");
  for (std::size_t i = 1; i < report->FoundFileList.size(); ++i) {
    EXPECT_LT(report->FoundFileList[i - 1]->FileName, report->FoundFileList[i]->FileName);
  }
  EXPECT_EQ(Names(report->WrongFileList), std::vector<std::string>{"file110.txt"});
  // A wrong row carries the digest of what is on disk, not the listed one. A missing row has no
  // content to hash, so its digest stays empty.
  EXPECT_EQ(report->WrongFileList[0]->FoundMD5, test::ListedDigest({"", "", "changed"}));
  ASSERT_EQ(Names(report->MissingFileList), std::vector<std::string>{"file120.txt"});
  EXPECT_EQ(report->MissingFileList[0]->FoundMD5, "");
  EXPECT_EQ(report->MissingFileList[0]->LocalFilePath, m_root + "sub/file120.txt");
  const auto progress = MessagesNumbered(kMsgProgress);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(dynamic_cast<TProgressReport*>(progress[0]->Payload.get())->Step, 0);
}

TEST_F(ValidationTaskTest, ListOutcomesWithoutRows) {
  struct TCase {
    const char* name;
    std::string list;  // empty: the server has no list
    std::int64_t code;
  };
  // A list without entries is a success with nothing to check, unlike a list that is not there.
  // One entry that climbs out with "../" is enough to refuse the whole list.
  const TCase cases[] = {
      {"no entries", "<ValidityCheck><ValidityData/></ValidityCheck>", 1},
      {"not found", "", 0},
      {"unparsable", "<ValidityCheck><ValidityData>", -3},
      {"hostile entry", test::ValidityListXml({{"../", "passwd", "x"}}), -3},
  };
  for (const auto& c : cases) {
    // Drops the messages of the previous case, so its report cannot be taken for this one's.
    messages.clear();
    if (c.list.empty()) {
      Answer("v2/ValidityCheck.xml", 404);
    } else {
      Serve("v2/ValidityCheck.xml", c.list);
    }
    auto* report = Validate();
    ASSERT_NE(report, nullptr) << c.name;
    EXPECT_EQ(report->DownloadResult, c.code) << c.name;
    EXPECT_TRUE(report->FoundFileList.empty() && report->WrongFileList.empty() &&
                report->MissingFileList.empty())
        << c.name;
    // The worker of this case is ended and destroyed before the next Validate.
    workerTask->Terminate();
    workerTask.reset();
    // Lifts the 404 of the "not found" case, which would otherwise also answer the cases after it.
    Answer("v2/ValidityCheck.xml", 0);
  }
}

TEST_F(ValidationTaskTest, ACancelBeforeTheListArrivesChecksNothing) {
  // The list's download is broken off too, so a cancelled validation ends at once instead of
  // hashing a whole installation the person no longer wants checked.
  const TListedFile file{"", "f0", "zero"};
  // The file matches the list, so it would turn up as found if anything were hashed.
  test::PutInstalled(m_root, file);
  Serve("v2/ValidityCheck.xml", test::ValidityListXml({file}));
  auto* report = Validate(true);
  ASSERT_NE(report, nullptr);
  // Any code but 1 will do, as the test does not fix how the broken-off download is reported.
  EXPECT_NE(report->DownloadResult, 1);
  EXPECT_TRUE(report->FoundFileList.empty());
  EXPECT_TRUE(report->WrongFileList.empty());
  EXPECT_TRUE(report->MissingFileList.empty());
}

TEST_F(ValidationTaskTest, ACancelDuringHashingReturnsTheRowsCollectedSoFar) {
  // Enough files that hashing outlasts its first progress report, which is where the cancel
  // comes in, as a person's click would.
  constexpr int kFiles = 4000;
  std::vector<TListedFile> files;
  for (int i = 0; i < kFiles; ++i) {
    // Contents are 64 equal letters that repeat after 26 files. Every file matches its entry, so a
    // wrong or missing row could only come from the cancel.
    files.push_back({"", "f" + std::to_string(i), std::string(64, static_cast<char>('a' + i % 26))});
    test::PutInstalled(m_root, files.back());
  }
  Serve("v2/ValidityCheck.xml", test::ValidityListXml(files));
  // A copy of the fixture's handler, taken before it is replaced. The new handler calls it first,
  // because messages.back() has to be the message just recorded.
  const auto record = monitor.OnTaskMessage;
  monitor.OnTaskMessage = [this, record](TTaskControl& task, TOmniMessage& message) {
    record(task, message);
    const auto* progress = dynamic_cast<const TProgressReport*>(messages.back().Payload.get());
    // MaxStep equals the number of files only for the hashing progress, so reports with another
    // total do not trigger the cancel.
    if (progress != nullptr && progress->MaxStep == kFiles && workerTask) workerTask->Cancel();
  };
  auto* report = Validate();
  ASSERT_NE(report, nullptr);
  // Still 1, since the list had been accepted before the cancel came.
  EXPECT_EQ(report->DownloadResult, 1);
  EXPECT_FALSE(report->FoundFileList.empty());
  // Some rows but fewer than 4000, beginning with f0: the part collected so far starts at the head
  // of the list. Files not reached are left out and not reported as missing.
  EXPECT_LT(report->FoundFileList.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(report->FoundFileList.front()->FileName, "f0");
  EXPECT_TRUE(report->WrongFileList.empty());
  EXPECT_TRUE(report->MissingFileList.empty());
}

}  // namespace
}  // namespace korvel
