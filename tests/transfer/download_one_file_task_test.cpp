/*
 * Checks the worker that downloads one file per request, and the lease that keeps libcurl loaded.
 * Each request names the answer message and the worker to receive it, and the answer is a bare
 * result code. The idle time before unloading is shared by all users of the library, so both tests
 * set it and put back five seconds at the end.
 */
#include "transfer/TDownloadOneFileTask.h"

#include "transfer/DownloadWorkerFixture.h"

#include <chrono>
#include <thread>

#include "platform/CurlLibrary.h"

namespace korvel {
namespace {

using test::DownloadWorkerTest;
using test::RelayWorker;

class DownloadOneFileTaskTest : public DownloadWorkerTest {};

bool UnloadedWithin(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (CurlLibraryLoaded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Asks once more after the loop, so an unload that happens right at the deadline still counts.
  return !CurlLibraryLoaded();
}

TEST_F(DownloadOneFileTaskTest, AnswersTheWorkerNamedInThePayload) {
  auto oneFile = Start(std::make_unique<TDownloadOneFileTask>(), "one file");
  auto requester = Start(std::make_unique<RelayWorker>(), "requester");
  struct Case {
    std::string file;
    std::uint16_t answer;
    std::string target;
    std::int64_t expected;
    std::string size = "";
  } cases[] = {
      {"ok1.txt", kMsgDownloadAppVersionXMLComplete, CachePath("ok1.txt"), kDownloadFetched},
      // A setup program longer than listed.
      {"ok3.txt", kMsgDownloadAppPackageComplete, CachePath("ok3.txt"), kDownloadOtherFailure, "17"},
      {"missing.txt", kMsgDownloadXMLComplete, CachePath("missing.txt"), kDownloadNotFetched},
      {"ok2.txt", kMsgDownloadAppSetupComplete, (Root() / "absent" / "ok2.txt").string(), kDownloadFolderMissing},
  };
  for (const auto& c : cases) {
    auto request = Entry(c.file, c.size);
    request->ValidityData.InstallPath = c.target;
    request->RetMsgID = c.answer;
    request->ReturnTaskController = requester;
    oneFile->Send(kMsgDownloadOneFile, ObjectValue(std::move(request)));
    // Each case uses a different answer message, so the wait cannot pick up the answer to an
    // earlier case.
    const std::size_t at = WaitFor(c.answer);
    ASSERT_LT(at, received.size());
    EXPECT_EQ(received[at].Task, requester.get()) << c.file;
    EXPECT_EQ(AsInteger(received[at].Message.Value), c.expected) << c.file;
  }
  EXPECT_EQ(test::ReadTextFile(CachePath("ok1.txt")), "content of ok1.txt");
  EXPECT_FALSE(std::filesystem::exists(CachePath("ok3.txt")));
  // Between requests the worker keeps neither its connection nor the transfer library (it lets
  // go of them right after answering), so the library is unloaded once idle.
  SetCurlIdleTimeBeforeUnload(std::chrono::milliseconds(0));
  EXPECT_TRUE(UnloadedWithin(std::chrono::seconds(5)));
  SetCurlIdleTimeBeforeUnload(std::chrono::seconds(5));
}

TEST(CurlLeaseTest, TheLibraryStaysWhileLeasedOrRecentlyUsedAndIsUnloadedWhenIdle) {
  SetCurlIdleTimeBeforeUnload(std::chrono::seconds(60));
  // The second round shows that the library can be loaded again after it was unloaded.
  for (int round = 0; round < 2; ++round) {
    {
      // Both leases end with this block, which starts the idle time.
      const TCurlLease first;
      ASSERT_NE(first.Api(), nullptr);
      const TCurlLease second;
      CURL* handle = second.Api()->EasyInit();
      ASSERT_NE(handle, nullptr);
      second.Api()->EasyCleanup(handle);
    }
    // Recently used: the next request of the same operation finds it loaded.
    EXPECT_TRUE(CurlLibraryLoaded());
    // With the idle time at zero the unload is due at once. It happens in the background, hence
    // the polling with a limit.
    SetCurlIdleTimeBeforeUnload(std::chrono::milliseconds(0));
    EXPECT_TRUE(UnloadedWithin(std::chrono::seconds(5)));
    SetCurlIdleTimeBeforeUnload(std::chrono::seconds(60));
  }
  SetCurlIdleTimeBeforeUnload(std::chrono::seconds(5));
}

}  // namespace
}  // namespace korvel
