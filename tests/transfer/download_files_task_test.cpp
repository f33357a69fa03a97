/*
 * Runs the batch download worker against a local HTTP server and checks the messages and files it
 * leaves behind. A package request carries the controller to answer, so its answer is expected
 * under the installer's task, with the result filled in. A catalogue request is answered under the
 * batch's own task, with one result per file. Two files can be under way at once, so where an
 * entry stops the batch, the file behind it may or may not have been requested. Credentials are
 * read when a request is built, so a test with its own server changes the address first.
 */
#include "transfer/TDownloadFilesTask.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "transfer/DownloadWorkerFixture.h"
#include "transfer/TDownloadFileDataList.h"
#include "transfer/TInstallOrUpdateInfo.h"
#include "transfer/TProgressReport.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::DownloadWorkerTest;
using test::RelayWorker;

class DownloadFilesTaskTest : public DownloadWorkerTest {
 protected:
  void SetUp() override {
    DownloadWorkerTest::SetUp();
    batch = Start(std::make_unique<TDownloadFilesTask>(), "batch");
    // Serves only as the receiver of package answers: a second task lets a test tell an answer
    // sent to the controller in the payload from one sent under the batch's own task.
    installer = Start(std::make_unique<RelayWorker>(), "installer");
  }
  std::unique_ptr<TInstallOrUpdateInfo> Package(std::vector<TPackageFile> entries) {
    auto info = std::make_unique<TInstallOrUpdateInfo>();
    info->AppName = "Designer";
    info->AppDataDirectory = (Root() / "cache").string();
    info->PackageFiles = std::move(entries);
    info->DownloadCredentials = credentials;
    info->InstallUpdateTaskController = installer;
    // A starting value that the tests do not expect, so a result code in the answer must have been
    // written by the worker.
    info->Result = 99;
    return info;
  }
  // Sends a package request and returns what came back to the installer.
  std::unique_ptr<TInstallOrUpdateInfo> RunPackage(std::unique_ptr<TInstallOrUpdateInfo> info) {
    batch->Send(kMsgDownloadAppPackage, ObjectValue(std::move(info)));
    const std::size_t at = WaitFor(kMsgDownloadAppPackageComplete);
    // An index past the end means that no answer came. Returning null lets the caller's ASSERT_NE
    // end the test before the missing message is read.
    if (at >= received.size()) return nullptr;
    EXPECT_EQ(received[at].Task, installer.get());
    return TakePayload<TInstallOrUpdateInfo>(received[at].Message.Value);
  }
  // The package requests of the fixture's entries: each named after its file, as if that were
  // its digest, in the top folder of the cache.
  template <class... Entries>
  std::vector<TPackageFile> List(Entries... entries) {
    std::vector<TPackageFile> list;
    auto request = [](const TDownloadFileData& file) {
      auto entry = std::make_shared<TValidityData>();
      entry->FileName = file.ValidityData.FileName;
      entry->MD5 = file.ValidityData.FileName;
      entry->Size = file.ValidityData.Size;
      return entry;
    };
    (list.push_back(request(*entries)), ...);
    return list;
  }
  // The digest names the stored file, and the digest here is the file name, so ok1.txt is looked
  // for as ok1.txt.PUT in the cache folder.
  std::string PackagePath(const std::string& name) { return CachePath(name + kPackageFileExt); }

  std::shared_ptr<TTaskControl> batch;
  std::shared_ptr<TTaskControl> installer;
};

TEST_F(DownloadFilesTaskTest, PackageIsDownloadedAndHandedBackToTheInstallWorker) {
  // The listed sizes are exact: "content of " has 11 characters and "ok1.txt" has 7, which makes
  // 18.
  auto info = RunPackage(Package(List(Entry("ok1.txt", "18"), Entry("ok2.txt", "18"), Entry("ok3.txt", "18"))));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Result, kDownloadFetched);
  EXPECT_EQ(info->PackageFiles.size(), 3u);
  for (const char* name : {"ok1.txt", "ok2.txt", "ok3.txt"}) {
    EXPECT_EQ(test::ReadTextFile(PackagePath(name)), std::string("content of ") + name);
  }
  // Progress is throttled, so how many arrive varies; each one names the application, the file
  // and the batch size, and the last one the whole batch's bytes.
  std::unique_ptr<TProgressReport> last;
  // Messages are walked in the order they arrived, so the report kept at the end is the newest
  // one.
  for (auto& got : received) {
    if (got.Message.MsgID != kMsgProgress) continue;
    auto report = TakePayload<TProgressReport>(got.Message.Value);
    EXPECT_EQ(report->AppName, "Designer");
    EXPECT_EQ(report->FileCount, 3);
    EXPECT_NE(report->SetupName.find("Downloading ok"), std::string::npos) << report->SetupName;
    last = std::move(report);
  }
  ASSERT_NE(last, nullptr);
  // Three bodies of 18 bytes make 54, which both the done and the total count must reach in the
  // last report.
  const std::uint64_t bytes = 3 * std::string("content of ok1.txt").size();
  EXPECT_EQ(last->DoneBytes, bytes);
  EXPECT_EQ(last->TotalBytes, bytes);
  EXPECT_EQ(last->Step, last->MaxStep);
}

TEST_F(DownloadFilesTaskTest, AnInterruptedPackageFileIsContinuedByTheNextBatch) {
  std::string body(1u << 20, '\0');
  // The bytes change with their position, so a half that is missing or filled with zeros shows up
  // in the comparison at the end.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 3);
  constexpr std::size_t kChunk = 64u << 10;
  std::atomic<bool> cut{true};
  // Counts the body bytes handed out by both kinds of answer. It is atomic because the handlers
  // run on the server's threads while the test reads it.
  std::atomic<std::size_t> sent{0};
  // Declared after the body and the counters, which its handlers use by reference, so it is
  // destroyed before them.
  test::TestHttpServer resuming;
  // The cut-off answer must end its connection at once rather than at the idle time-out.
  resuming.Server.set_keep_alive_max_count(1);
  resuming.Server.Get("/app/big.bin", [&](const httplib::Request& request, httplib::Response& response) {
    response.set_header("ETag", "\"big\"");
    // Only a client that kept the ETag of the first answer and sends it back in If-Range gets the
    // rest of the file. Any other request gets the body from its start.
    if (request.has_header("Range") && request.get_header_value("If-Range") == "\"big\"") {
      // With a known total size the HTTP library applies the requested range itself, so the offset
      // passed in begins where the client's part file ended.
      response.set_content_provider(body.size(), "application/octet-stream",
                                    [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      const std::size_t count = std::min(length, kChunk);
                                      sent += count;
                                      return sink.write(body.data() + offset, count);
                                    });
      return;
    }
    // exchange hands out true just once: the first full answer stops at 524288 of 1048576 bytes,
    // and a later one would run to the end.
    const std::size_t stop = cut.exchange(false) ? body.size() / 2 : body.size();
    // stop is captured by value because the provider runs after this handler has returned. The
    // chunked form announces no length, so the client learns of the cut only from the missing end
    // mark.
    response.set_chunked_content_provider("application/octet-stream", [&, stop](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= stop) {
        // Returning false without done() drops the connection in the middle of the body, while
        // done() below ends a whole body properly.
        if (stop < body.size()) return false;
        sink.done();
        return true;
      }
      const std::size_t count = std::min(kChunk, stop - offset);
      sent += count;
      return sink.write(body.data() + offset, count);
    });
  });
  resuming.Start();
  // Must come before Package(), which puts the credentials into the request.
  credentials.ServerAddress = resuming.Url("/app/");

  auto first = RunPackage(Package(List(Entry("big.bin", std::to_string(body.size())))));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->Result, kDownloadFetched);
  EXPECT_FALSE(fs::exists(PackagePath("big.bin")));
  // Without this, the wait for the second answer could find the first one again, and the byte
  // count below would include the first half.
  received.clear();
  sent = 0;

  auto second = RunPackage(Package(List(Entry("big.bin", std::to_string(body.size())))));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Result, kDownloadFetched);
  // Exactly the missing 524288 bytes may be sent. A restart from the beginning would give 1048576.
  EXPECT_EQ(sent, body.size() / 2);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 1 MiB.
  EXPECT_TRUE(test::ReadTextFile(PackagePath("big.bin")) == body);
}

TEST_F(DownloadFilesTaskTest, EmptyPackageListAnswersAtOnce) {
  // No entry means no request, yet the installer still gets its answer, and the starting result
  // must be replaced by "not fetched".
  auto info = RunPackage(Package({}));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Result, kDownloadNotFetched);
  EXPECT_EQ(server.TotalHits(), 0);
}

TEST_F(DownloadFilesTaskTest, FailedEntryStopsTheBatchUnlessItIsEmpty) {
  // The entry of size 0 comes first and must not end the batch, so ok1.txt behind it is still
  // requested. The failure that counts is missing.txt.
  auto info = RunPackage(Package(List(Entry("empty.txt", "0"), Entry("ok1.txt", "18"), Entry("missing.txt", "5"),
                                      Entry("ok2.txt", "18"))));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Result, kDownloadNotFetched);
  EXPECT_EQ(server.Hits("/app/empty.txt"), 1);
  EXPECT_EQ(server.Hits("/app/ok1.txt"), 1);
  // The second connection may have taken the next file before the failure was known; the
  // batch still ends with the failure (that nothing is taken after it is known is shown in
  // ordered_fetch_test).
  EXPECT_LE(server.Hits("/app/ok2.txt"), 1);
}

TEST_F(DownloadFilesTaskTest, TwoFilesAreFetchedAtOnce) {
  std::mutex mutex;
  std::condition_variable arrived;
  int inFlight = 0;
  bool overlapped = false;
  for (const char* name : {"/app/slow1.txt", "/app/slow2.txt"}) {
    server.Server.Get(name, [&](const httplib::Request&, httplib::Response& response) {
      // The lock guards both variables. wait_for releases it while waiting, which lets the second
      // handler in to raise the count to 2.
      std::unique_lock held(mutex);
      ++inFlight;
      arrived.notify_all();
      // Each answer waits for the other request: one connection alone would wait in vain.
      if (arrived.wait_for(held, std::chrono::seconds(5), [&] { return inFlight == 2; }))
        overlapped = true;
      // Reached after a timed-out wait as well, so a worker with a single connection fails the
      // overlap check instead of hanging the test.
      response.set_content("slow", "text/plain");
    });
  }
  auto info = RunPackage(Package(List(Entry("slow1.txt"), Entry("slow2.txt"), Entry("ok1.txt"))));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Result, kDownloadFetched);
  EXPECT_TRUE(overlapped);
  for (const char* name : {"slow1.txt", "slow2.txt"})
    EXPECT_EQ(test::ReadTextFile(PackagePath(name)), "slow");
}

TEST_F(DownloadFilesTaskTest, FileLongerThanListedStopsTheBatchAndStalePartFilesGo) {
  const fs::path stale = Root() / "cache" / ".korvel-00000000000000aa.part";
  test::WriteTextFile(stale, "left by a killed run");
  test::MakeOld(stale);
  // ok2.txt sends 18 bytes but is listed with 5, so it is the entry that ends the batch.
  auto info = RunPackage(Package(List(Entry("ok1.txt", "18"), Entry("ok2.txt", "5"), Entry("ok3.txt", "18"))));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Result, kDownloadOtherFailure);
  EXPECT_FALSE(fs::exists(PackagePath("ok2.txt")));
  EXPECT_FALSE(fs::exists(stale));
  // The file after the failed one may have been taken by the second connection meanwhile: it is
  // then whole. No part file is left.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(Root() / "cache"))
    left.insert(entry.path().filename().string());
  // Erasing a name that is not in the set does nothing, so the comparison below holds whether or
  // not ok3.txt was taken. A part file or ok2.txt.PUT would remain in the set and fail it.
  left.erase("ok3.txt.PUT");
  EXPECT_EQ(left, std::set<std::string>{"ok1.txt.PUT"});
  if (fs::exists(PackagePath("ok3.txt"))) {
    EXPECT_EQ(test::ReadTextFile(PackagePath("ok3.txt")), "content of ok3.txt");
  }
}

TEST_F(DownloadFilesTaskTest, SizeThatIsNoNumberEndsTheBatchAsAFailure) {
  // "12x" starts with digits but is not a number as a whole. It must be refused before any request
  // for ok2.txt goes out.
  auto info = RunPackage(Package(List(Entry("ok1.txt", "18"), Entry("ok2.txt", "12x"), Entry("ok3.txt"))));
  ASSERT_NE(info, nullptr);
  // The first file succeeded, but the batch did not: it must not read as fetched.
  EXPECT_EQ(info->Result, kDownloadNotFetched);
  EXPECT_EQ(server.Hits("/app/ok2.txt"), 0);
  // Perhaps taken by the second connection before the bad size was read, never after.
  EXPECT_LE(server.Hits("/app/ok3.txt"), 1);
}

TEST_F(DownloadFilesTaskTest, ACancelBreaksOffTheFileUnderWayAndFetchesNoMore) {
  // Files that would take ten seconds each to arrive, 64 KiB every 50 ms: one for each
  // connection of the batch.
  constexpr std::size_t kChunk = 64u << 10;
  const std::size_t size = 200 * kChunk;
  const std::string chunk(kChunk, 's');
  std::atomic<std::size_t> sent{0};
  test::TestHttpServer slow;
  slow.Server.Get(R"(/app/slow\d\.bin)", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(size, "application/octet-stream",
                                  [&](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                    const std::size_t count = std::min(length, kChunk);
                                    sent += count;
                                    return sink.write(chunk.data(), count);
                                  });
  });
  slow.Server.Get("/app/after.txt", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("after", "text/plain");
  });
  slow.Start();
  credentials.ServerAddress = slow.Url("/app/");

  // Sent directly because RunPackage would block until the answer, and the cancel has to arrive
  // while the files are still coming in.
  batch->Send(kMsgDownloadAppPackage,
              ObjectValue(Package(List(Entry("slow1.bin", std::to_string(size)),
                                       Entry("slow2.bin", std::to_string(size)), Entry("after.txt", "5")))));
  // Waits until 131072 bytes have gone out, so the cancel hits running transfers and not a batch
  // that has yet to begin.
  ASSERT_TRUE(dispatcher.RunUntil([&] { return sent >= 2 * kChunk; }, std::chrono::seconds(30)));
  const auto cancelled = std::chrono::steady_clock::now();
  batch->Cancel();
  const std::size_t at = WaitFor(kMsgDownloadAppPackageComplete);
  ASSERT_LT(at, received.size());
  // Far sooner than the rest of the file would take.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(2));
  auto info = TakePayload<TInstallOrUpdateInfo>(received[at].Message.Value);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Result, kDownloadNotFetched);
  EXPECT_FALSE(fs::exists(PackagePath("slow1.bin")));
  EXPECT_FALSE(fs::exists(PackagePath("slow2.bin")));
  // The counter covers both connections: together they must have sent less than the 13107200 bytes
  // of a single file.
  EXPECT_LT(sent.load(), size);
  EXPECT_EQ(slow.Hits("/app/after.txt"), 0) << "no file is started after the cancel";

  // A worker cancelled before it starts fetches nothing at all.
  received.clear();
  auto nothing = RunPackage(Package(List(Entry("ok1.txt"), Entry("ok2.txt"))));
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->Result, kDownloadNotFetched);
  EXPECT_EQ(server.Hits("/app/ok2.txt"), 0);
}

TEST_F(DownloadFilesTaskTest, CatalogueBatchIsAnsweredToTheOwnerWithAResultPerFile) {
  auto list = std::make_unique<TDownloadFileDataList>();
  list->RetMsgID = kMsgDownloadXMLFilesComplete;
  list->Items.push_back(Entry("ok1.txt"));
  list->Items.push_back(Entry("missing.txt"));
  list->Items.push_back(Entry("ok2.txt"));
  // Nothing creates the folder "absent", so this entry fails because of its target although the
  // server has the file.
  list->Items.back()->ValidityData.InstallPath = (Root() / "absent" / "ok2.txt").string();
  list->Items.push_back(Entry("ok3.txt"));
  batch->Send(kMsgDownloadXMLFiles, ObjectValue(std::move(list)));
  const std::size_t at = WaitFor(kMsgDownloadXMLFilesComplete);
  ASSERT_LT(at, received.size());
  EXPECT_EQ(received[at].Task, batch.get());
  auto answer = TakePayload<TDownloadFileDataList>(received[at].Message.Value);
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(answer->Items.size(), 4u);
  // Results stand in the order of the list. Unlike in a package batch, a failure does not stop the
  // rest: ok3.txt is fetched after two failed entries.
  const int expected[] = {kDownloadFetched, kDownloadNotFetched, kDownloadFolderMissing, kDownloadFetched};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(answer->Items[i]->DownloadResult, expected[i]) << i;
}

TEST_F(DownloadFilesTaskTest, CatalogueRequestWithoutAListIsAnsweredWithNoObject) {
  // The message holds an object value whose pointer is null. There is no list to read an answer
  // message from, yet the catalogue's usual one must come back, again holding a null object.
  batch->Send(kMsgDownloadXMLFiles, TMessageValue(std::unique_ptr<TaskPayload>()));
  const std::size_t at = WaitFor(kMsgDownloadXMLFilesComplete);
  ASSERT_LT(at, received.size());
  EXPECT_TRUE(HoldsObject(received[at].Message.Value));
  EXPECT_EQ(TakePayload<TDownloadFileDataList>(received[at].Message.Value), nullptr);
}

TEST_F(DownloadFilesTaskTest, WrongValueKindEndsTheWorker) {
  // An integer where an object is expected is not answered like the null list above: the worker
  // ends, and that is reported under its own task.
  batch->Send(kMsgDownloadXMLFiles, std::int64_t{28});
  const std::size_t at = WaitFor(kMsgWorkerEnded);
  ASSERT_LT(at, received.size());
  EXPECT_EQ(received[at].Task, batch.get());
}

}  // namespace
}  // namespace korvel
