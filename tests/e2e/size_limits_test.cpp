// Servers that send more than they should: an endless body for a listed file and for the
// catalogue, and an oversized catalogue. Each is stopped at its cap and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/DataFileCap.h"
#include "e2e/E2eFixture.h"
#include "support/TestHttpServer.h"

namespace korvel::e2e {
namespace {

using test::WriteTextFile;

class SizeLimitsTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    m_install = Root() / "install" / "Demo App";
    WriteTextFile(Root() / "v1" / "readme.txt", "Demo 1\n");
    WriteTextFile(Root() / "v2" / "readme.txt", "Demo 2, a little longer\n");
    Publish("DemoApp", "1.0.0.0", Root() / "v1");
  }

  // Serves the web root as nginx would, except that the paths in endless never stop sending.
  void ServeInProcess(const std::vector<std::string>& endless) {
    for (const std::string& path : endless) {
      m_server.Server.Get(path, [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
          static const std::string block(64 * 1024, 'x');
          return sink.write(block.data(), block.size());
        });
      });
    }
    ASSERT_TRUE(m_server.Server.set_mount_point("/", Repository().parent_path().string()));
    m_server.Start();
    ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = m_server.Url("/updates/");
    ClientEnvironment["KORVEL_SITE_URL"] = m_server.Url("/");
    ClientEnvironment["KORVEL_PROBE_URL"] = m_server.Url("/");
  }

  std::unique_ptr<TChildProcess> RunUpdate(const std::string& logName) {
    return Start(BinaryPath("KorvelUpdater"), {"DemoApp", "Internal-RC", m_install.string()}, logName);
  }

  // An unattended update that must fail: exit code 1 and one line on standard error.
  void ExpectFailedUpdate(const std::string& logName) {
    auto run = RunUpdate(logName);
    const std::optional<int> code = run->Wait();
    ASSERT_TRUE(code.has_value()) << "the update did not end within the limit";
    EXPECT_EQ(*code, 1) << run->Err();
    const std::string err = run->Err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }

  // Every part file of a download anywhere in the test's folders (caches, data, temporary).
  std::vector<std::string> PartFilesLeft() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".korvel-", 0) == 0 && name.size() > 5 && name.ends_with(".part")) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  void InstallVersion1() {
    auto first = RunUpdate("first");
    ASSERT_EQ(first->Wait(), 0) << first->Err();
    ASSERT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
  }

  fs::path m_install;
  test::TestHttpServer m_server;
};

TEST_F(SizeLimitsTest, EndlessBodyOfAListedFileStopsAtItsSize) {
  const std::string endless = "/updates/DemoApp/2.0.0.0/files/readme.txt";
  ServeInProcess({endless});
  InstallVersion1();
  const auto before = FolderEntries(m_install);
  Publish("DemoApp", "2.0.0.0", Root() / "v2");
  // Taken off the disk so that the endless handler answers for it.
  ASSERT_TRUE(fs::remove(Repository().parent_path() / endless.substr(1)));

  ExpectFailedUpdate("endless-file");
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
  EXPECT_EQ(FolderEntries(m_install), before);
  EXPECT_EQ(PartFilesLeft(), std::vector<std::string>{});
}

TEST_F(SizeLimitsTest, EndlessCatalogueStopsAtTheDataFileCap) {
  fs::remove(Repository() / "KorvelApps.xml");
  ServeInProcess({"/updates/KorvelApps.xml"});
  fs::create_directories(m_install);

  ExpectFailedUpdate("endless-catalogue");
  EXPECT_TRUE(fs::is_empty(m_install));
  EXPECT_EQ(PartFilesLeft(), std::vector<std::string>{});
}

TEST_F(SizeLimitsTest, OversizedCatalogueFromNginxIsRefused) {
  Serve();
  InstallVersion1();
  // A catalogue one byte past the cap, in which version 2 would be listed.
  Publish("DemoApp", "2.0.0.0", Root() / "v2");
  {
    std::ofstream catalogue(Repository() / "KorvelApps.xml", std::ios::binary | std::ios::app);
    catalogue << std::string(kDataFileCapBytes - fs::file_size(Repository() / "KorvelApps.xml") + 1, ' ');
  }
  ASSERT_EQ(fs::file_size(Repository() / "KorvelApps.xml"), kDataFileCapBytes + 1);
  const auto before = FolderEntries(m_install);

  ExpectFailedUpdate("oversized-catalogue");
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
  EXPECT_EQ(FolderEntries(m_install), before);
  EXPECT_EQ(PartFilesLeft(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvel::e2e
