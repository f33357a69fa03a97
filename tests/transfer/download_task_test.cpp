/*
 * Checks how a download address is built, how one file is fetched into a target path, and how raw
 * transfer results become the small set of result codes. DownloadToFile takes one of three ways
 * depending on the server address: a direct HTTP request, the feed route with its own mapping of
 * errors, or a copy from a folder. Whichever way is taken, a failed download must leave neither
 * the target nor a part file. Time limits and the proxy object outlive a single test, so the
 * fixture resets them before each one.
 */
#include "transfer/DownloadTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/TestEnvironment.h"
#include "transfer/TProxyServer.h"
#include "support/TestHttpServer.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::WriteTextFile;

// The query's value: a day count with its fraction, then the random number, all digits and one dot.
const std::string kQuery = R"(skipcache=\d+(\.\d+)?\d*)";

// Backslashes become slashes, a space becomes %20, and the scheme and host keep their case. Runs
// of slashes shrink but do not vanish: "a/" joined with "//b///c.txt" has two runs of three, and
// each is expected to come out as two.
TEST(DownloadUrl, FollowsTheUrlRules) {
  struct Case {
    std::string address, relative, expected;
  } cases[] = {
      {"http://host/updater/", "App\\1.0\\file name.dll", R"(http://host/updater/App/1\.0/file%20name\.dll\?)"},
      {"http://host/updater/", "/KorvelApps.xml", R"(http://host/updater/KorvelApps\.xml\?)"},
      {"https://host/a/", "//b///c.txt", R"(https://host/a//b//c\.txt\?)"},
      {"HTTP://Host/x/", "y", R"(HTTP://Host/x/y\?)"},
  };
  for (const auto& c : cases) {
    const std::string url = BuildDownloadUrl(c.address, c.relative);
    // regex_match compares the whole address, so nothing may stand before it or after the query.
    EXPECT_TRUE(std::regex_match(url, std::regex(c.expected + kQuery))) << c.address << " + " << c.relative << " -> " << url;
  }
}

TEST(DownloadUrl, KnowledgeBaseFeedJoinsTheQueryWithAmpersand) {
  const std::string feed = KnowledgeBaseFeedAddress();
  EXPECT_NE(feed.find("/feed/?post_type=korvel-kb-article"), std::string::npos);
  // The feed address already contains a question mark, so a second one would make the skipcache
  // value part of the post_type value.
  const std::string url = BuildDownloadUrl(feed, "");
  EXPECT_TRUE(std::regex_match(url, std::regex(R"(https?://.*/feed/\?post_type=korvel-kb-article&)" + kQuery))) << url;
}

TEST(DownloadUrl, RejectsAPathThatLeavesTheServerFolder) {
  // A ".." counts only as a whole path segment, and backslashes separate segments too. Even
  // "a/../b" is refused, although it would stay inside the folder.
  for (const char* relative : {"../secret.xml", "App\\..\\..\\x", "a/../b"}) {
    EXPECT_THROW(BuildDownloadUrl("http://host/updater/", relative), std::invalid_argument) << relative;
  }
  EXPECT_NO_THROW(BuildDownloadUrl("http://host/updater/", "a..b/c..d"));
}

TEST(DownloadUrl, SkipCacheQueriesAreUniqueDayCounts) {
  const std::string first = BuildSkipCacheQuery("?");
  // Must hold before the digits are cut out: "?skipcache=" has 11 characters, so substr(11, 5)
  // takes the first five digits of the day count.
  ASSERT_TRUE(std::regex_match(first, std::regex(R"(\?)" + kQuery))) << first;
  // The day count since 1899-12-30 is past 45000 from 2023 on.
  EXPECT_GT(std::stod(first.substr(11, 5)), 45000.0);
  // Two queries built in the same instant differ only by their random number, which may repeat by
  // chance. The test therefore fails only if all 20 pairs are equal.
  int same = 0;
  for (int i = 0; i < 20; ++i) same += BuildSkipCacheQuery("?") == BuildSkipCacheQuery("?");
  EXPECT_LT(same, 20);
}

TEST(DownloadUrl, RecognisesOnlyRealWebAddresses) {
  EXPECT_TRUE(IsHttpAddress("http://host/"));
  EXPECT_TRUE(IsHttpAddress("HTTPS://host/"));
  // Everything that is not an HTTP address is taken as a folder, so near misses such as a single
  // slash after the scheme must be refused.
  for (const char* folder : {"/srv/share/", "C:\\share\\", "ftp://host/", "http:/host/", "relative/folder/", ""}) {
    EXPECT_FALSE(IsHttpAddress(folder)) << folder;
  }
}

class DownloadTaskTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    // The variables must be gone before the proxy object is reset, or the new object could pick up
    // a proxy from the machine that runs the tests.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) SetVariable(name, std::nullopt);
    TProxyServer::ResetInstanceForTesting();
    SetTransferTimeouts(TTransferTimeouts{});
    auto& svr = server.Server;
    svr.Get("/files/ok.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("body of ok", "text/plain"); });
    svr.Get("/files/with space.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("spaced", "text/plain"); });
    svr.Get("/files/empty.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    svr.Get("/files/error.txt", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("server error page", "text/plain");
    });
    svr.Get("/files/moved.txt", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/files/ok.txt"); });
    svr.Get("/files/short.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;  // drops the connection after 100 of 1000 bytes
        sink.write(std::string(100, 'x').data(), 100);
        return true;
      });
    });
    // Sends 10 of 1000 bytes and then keeps the connection open in silence. The hold ends when the
    // server stops, which frees the handler's thread.
    svr.Get("/files/stall.txt", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "text/plain", [this](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write(std::string(10, 'x').data(), 10);
          return true;
        }
        server.HoldUntilStopped();
        return false;
      });
    });
    // Never ends: a 64 KiB block after another, until the client hangs up.
    svr.Get(R"(/(files|feed)/endless\.bin)", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'x');
        return sink.write(block.data(), block.size());
      });
    });
    // One byte every 100 ms: never stalls, never ends.
    svr.Get("/files/drip.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return sink.write("x", 1);
      });
    });
    svr.Get("/feed/news.xml", [](const httplib::Request&, httplib::Response& res) { res.set_content("<rss/>", "text/xml"); });
    svr.Get("/feed/error.xml", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    server.Start();
    target = (Root() / "out" / "file.txt").string();
    // The target's folder has to exist: DownloadToFile reports a missing one without asking the
    // server.
    fs::create_directories(Root() / "out");
  }
  // The limits are global, so the short ones set by a test must not reach the tests after it.
  void TearDown() override { SetTransferTimeouts(TTransferTimeouts{}); }

  // The path decides the route: addresses under /feed/ take the feed route, the others the direct
  // one.
  TCredentials Server(const std::string& path = "/") {
    TCredentials credentials;
    credentials.ServerAddress = server.Url(path);
    return credentials;
  }
  // No file at all in the target folder: neither a target nor a leftover part file.
  bool OutFolderEmpty() { return fs::is_empty(Root() / "out"); }

  test::TestHttpServer server;
  std::string target;
};

TEST_F(DownloadTaskTest, StoresACompleteBodyAndReportsFetched) {
  // The old text has 13 characters and the new body 10, so a file that was overwritten in place
  // without being cut would show a leftover tail.
  WriteTextFile(target, "older content");
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "ok.txt", target), kDownloadFetched);
  EXPECT_EQ(ReadTextFile(target), "body of ok");
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "with space.txt", target), kDownloadFetched);
  EXPECT_EQ(ReadTextFile(target), "spaced");
  // An empty body is a success and must produce a file of 0 bytes, not a missing one.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "empty.txt", target), kDownloadFetched);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(DownloadTaskTest, FailuresLeaveNoFileAndMapToTheirCodes) {
  const TTransferTimeouts timeouts{5, 1};
  SetTransferTimeouts(timeouts);
  struct Case {
    const char* relative;
    int expected;
  } cases[] = {
      {"missing.txt", kDownloadNotFetched},
      {"error.txt", kDownloadOtherFailure},
      {"moved.txt", kDownloadOtherFailure},
      {"short.txt", kDownloadOtherFailure},
      {"stall.txt", kDownloadConnectionFailed},
  };
  for (const auto& c : cases) {
    // An earlier file is put back for each case, so the check for an empty folder also proves that
    // a failure removes the old target.
    WriteTextFile(target, "older content");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), c.relative, target), c.expected) << c.relative;
    // The stall ends at its own limit, not at libcurl's low-speed check several seconds later.
    if (std::string(c.relative) == "stall.txt") {
      EXPECT_LT(std::chrono::steady_clock::now() - started, 4 * std::chrono::seconds(timeouts.StallSeconds));
    }
    EXPECT_TRUE(OutFolderEmpty()) << c.relative;
  }
  // The redirect was answered, not followed.
  EXPECT_EQ(server.Hits("/files/ok.txt"), 0);
}

TEST_F(DownloadTaskTest, FeedAddressesTakeTheDownloadServiceRoute) {
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/feed/"), "news.xml", target), kDownloadFetched);
  EXPECT_EQ(ReadTextFile(target), "<rss/>");
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/feed/"), "missing.xml", target), kDownloadNotFetched);
  // The direct route reports the same status 500 as "other failure". The feed route counts it as a
  // failed connection.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/feed/"), "error.xml", target), kDownloadConnectionFailed);
  TCredentials closed;
  // Nothing is expected to listen on port 1, so the connection is refused at once and no time
  // limit is needed.
  closed.ServerAddress = "http://127.0.0.1:1/feed/";
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), closed, "news.xml", target), kDownloadConnectionFailed);
  // The direct route reports the same refused connection as "other failure".
  closed.ServerAddress = "http://127.0.0.1:1/files/";
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), closed, "ok.txt", target), kDownloadOtherFailure);
  EXPECT_TRUE(OutFolderEmpty());
}

TEST_F(DownloadTaskTest, MissingTargetFolderFailsWithoutTraffic) {
  const std::string nowhere = (Root() / "absent" / "file.txt").string();
  // The folder is checked before any request goes out, as the hit count below shows. An empty
  // target path is treated the same way.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "ok.txt", nowhere), kDownloadFolderMissing);
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "ok.txt", ""), kDownloadFolderMissing);
  EXPECT_EQ(server.TotalHits(), 0);
}

TEST_F(DownloadTaskTest, BadInputEndsInAResultCode) {
  TCredentials ftp;
  ftp.ServerAddress = "ftp://host/files/";
  // An address with another scheme is not HTTP, so it gets the same result as a folder source that
  // does not exist.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), ftp, "ok.txt", target), kDownloadFolderMissing);
  // BuildDownloadUrl throws for such a path. The caller of DownloadToFile must get a result code
  // instead of the exception.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "../files/ok.txt", target), kDownloadNotFetched);
  EXPECT_EQ(server.TotalHits(), 0);
  EXPECT_TRUE(OutFolderEmpty());
  // A target that is a folder: nothing is replaced and the result is not "fetched".
  fs::create_directories(Root() / "out" / "dir");
  EXPECT_NE(DownloadToFile(ManyFilesLock(), Server("/files/"), "ok.txt", (Root() / "out" / "dir").string()), kDownloadFetched);
  EXPECT_TRUE(fs::is_directory(Root() / "out" / "dir"));
}

TEST_F(DownloadTaskTest, DirectRouteIgnoresProxyVariablesOfTheEnvironment) {
  // The proxy object was made while no proxy was set; a variable appearing later must not
  // divert direct requests to a dead proxy.
  SetVariable("http_proxy", "http://127.0.0.1:1");
  SetVariable("HTTP_PROXY", "http://127.0.0.1:1");
  // A request sent through the dead proxy would fail, so success on both routes shows that the
  // variables were not used.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "ok.txt", target), kDownloadFetched);
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/feed/"), "news.xml", target), kDownloadFetched);
}

TEST_F(DownloadTaskTest, FolderSourceIsCopied) {
  WriteTextFile(Root() / "share" / "App" / "file.dll", "library");
  TCredentials share;
  share.ServerAddress = (Root() / "share").string() + "/";
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), share, "App/file.dll", target), kDownloadFetched);
  EXPECT_EQ(ReadTextFile(target), "library");
  // A source file that is missing also removes the target left by the successful copy above.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), share, "App/none.dll", target), kDownloadNotFetched);
  EXPECT_FALSE(fs::exists(target));
  // The path would lead back to the existing file, but it is refused because of its "..", just as
  // for a web address.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), share, "../share/App/file.dll", target), kDownloadNotFetched);
  share.ServerAddress = (Root() / "no-share").string() + "/";
  // A missing share and a missing file in an existing share have different codes, so a caller can
  // tell them apart.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), share, "App/file.dll", target), kDownloadFolderMissing);
}

// The cap is inclusive on every route. "body of ok" has 10 bytes, so a cap of 10 passes and 9
// fails; the folder copy does the same with 2000 and 1999. For the endless bodies the cap is what
// ends the transfer.
TEST_F(DownloadTaskTest, BodyPastItsCapStopsThereWithNothingLeft) {
  WriteTextFile(Root() / "share" / "big.bin", std::string(2000, 'x'));
  TCredentials share;
  share.ServerAddress = (Root() / "share").string() + "/";
  struct Case {
    const char* label;
    TCredentials server;
    const char* relative;
    std::uint64_t cap;
    int expected;
  } cases[] = {
      {"endless body, listed size", Server("/files/"), "endless.bin", 1000, kDownloadOtherFailure},
      {"endless body, no size: the data file cap", Server("/files/"), "endless.bin", kDataFileCapBytes,
       kDownloadOtherFailure},
      {"endless feed", Server("/feed/"), "endless.bin", kDataFileCapBytes, kDownloadOtherFailure},
      {"announced length past the size", Server("/files/"), "ok.txt", 9, kDownloadOtherFailure},
      {"exactly the listed size", Server("/files/"), "ok.txt", 10, kDownloadFetched},
      {"folder source past the size", share, "big.bin", 1999, kDownloadOtherFailure},
      {"folder source of the size", share, "big.bin", 2000, kDownloadFetched},
  };
  for (const Case& c : cases) {
    WriteTextFile(target, "older content");
    EXPECT_EQ(DownloadToFile(ManyFilesLock(), c.server, c.relative, target, nullptr, c.cap), c.expected) << c.label;
    if (c.expected == kDownloadFetched) {
      EXPECT_LE(fs::file_size(target), c.cap) << c.label;
      // The fetched file is removed so that the check below also shows that a success leaves no
      // part file behind.
      fs::remove(target);
    }
    EXPECT_TRUE(OutFolderEmpty()) << c.label;
  }
}

TEST_F(DownloadTaskTest, DeadlineEndsABodyThatNeverStallsNorEnds) {
  // The drip sends at most ten bytes a second, so a cap of 1000 bytes is at least 100 seconds away
  // and the one-second deadline comes first.
  SetTransferTimeouts(TTransferTimeouts{5, 5, 1});
  // The allowance grows with the size but has a lower limit. 1073741824 bytes in 16384 seconds is
  // 65536 bytes a second; at that rate 1000 bytes need a fraction of a second, so the limit of 1
  // applies.
  EXPECT_EQ(TransferDeadlineSeconds(1000), 1);
  // A listed size that takes long at a crawl gets the time it needs.
  EXPECT_EQ(TransferDeadlineSeconds(std::uint64_t{1} << 30), 16384);
  // Without the deadline this would never return: bytes keep coming, too slowly to reach the cap.
  EXPECT_EQ(DownloadToFile(ManyFilesLock(), Server("/files/"), "drip.bin", target, nullptr, 1000),
            kDownloadConnectionFailed);
  EXPECT_TRUE(OutFolderEmpty());
}

// A raw 0 counts as fetched only if the target exists: it gives 1 for the present file and 0 for
// the absent one. An error code is never turned into a success by a file that happens to be there.
TEST(MapDownloadResult, ReducesRawResults) {
  const korvel::test::ScopedTestHome home;
  const std::string present = (home.Root() / "present").string();
  WriteTextFile(present, "x");
  const std::string absent = (home.Root() / "absent").string();
  struct Case {
    std::int32_t raw;
    // Refers to the two path strings above, which outlive the table.
    const std::string& target;
    int expected;
  } cases[] = {
      {0, present, 1},  {0, absent, 0},  {kInetECannotConnect, present, -1}, {kInetEResourceNotFound, absent, -1},
      {kInetEDownloadFailure, absent, -1}, {kEOutOfMemory, absent, -1}, {kInetEObjectNotFound, present, 0},
      {-4, absent, -4}, {-1, present, -5}, {kEAbort, absent, -5}, {7, absent, -5},
  };
  for (const auto& c : cases) EXPECT_EQ(MapDownloadResult(c.raw, c.target), c.expected) << c.raw;
}

}  // namespace
}  // namespace korvel
