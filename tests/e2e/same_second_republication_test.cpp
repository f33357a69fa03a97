// A catalogue published twice within one second, with an unattended update in between: the
// server cannot tell the two apart (same size, same modification second), so a client that kept
// the first one's validators would be told it is current. The update after the second
// publication must install it, against nginx and against a server that validates by
// Last-Modified alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>

#include "e2e/E2eFixture.h"
#include "e2e/HandWrittenRepository.h"
#include "support/TestHttpServer.h"
#include "transfer/EntityValidators.h"

namespace korvel::e2e {
namespace {

using test::HttpDate;
using test::WriteTextFile;

struct timespec ModifiedTime(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info.st_mtim;
}

enum class TServer { Nginx, LastModifiedOnly };

class SameSecondRepublicationTest : public E2eTest, public ::testing::WithParamInterface<TServer> {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    m_install = Root() / "install" / "HoldoutTool";
  }
  void TearDown() override {
    if (m_server) m_server->Stop();
    E2eTest::TearDown();
  }

  // Serves the repository with Last-Modified (the file's second) and Date, never an ETag, and
  // answers an If-Modified-Since that names the file's time with 304.
  void ServeByLastModifiedOnly() {
    m_server = std::make_unique<test::TestHttpServer>();
    m_server->Server.Get(
        R"(/updates/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
          const fs::path file = Repository() / request.matches[1].str();
          std::error_code error;
          if (request.matches[1].str().find("..") != std::string::npos ||
              !fs::is_regular_file(file, error)) {
            response.status = 404;
            return;
          }
          const std::string modified = HttpDate(ModifiedTime(file).tv_sec);
          response.set_header("Date", HttpDate(std::time(nullptr)));
          response.set_header("Last-Modified", modified);
          if (request.get_header_value("If-Modified-Since") == modified) {
            response.status = 304;
            return;
          }
          response.set_content(test::ReadTextFile(file), "application/octet-stream");
        });
    m_server->Start();
    ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = m_server->Url("/updates/");
    ClientEnvironment["KORVEL_SITE_URL"] = m_server->Url("/");
    ClientEnvironment["KORVEL_PROBE_URL"] = m_server->Url("/");
  }

  std::unique_ptr<TChildProcess> RunUpdate(const std::string& logName) {
    return Start(BinaryPath("KorvelUpdater"), {"HoldoutTool", "Internal-RC", m_install.string()},
                 logName);
  }

  fs::path m_install;
  std::unique_ptr<test::TestHttpServer> m_server;
};

TEST_P(SameSecondRepublicationTest, TheUpdateAfterTheSecondPublicationInstallsIt) {
  WriteTextFile(Root() / "v1" / "readme.txt", "Holdout 1\n");
  WriteTextFile(Root() / "v2" / "readme.txt", "Holdout 2\n");
  WriteHandWrittenVersion(Repository(), "HoldoutTool", "1.0.0.0", Root() / "v1");
  WriteHandWrittenVersion(Repository(), "HoldoutTool", "2.0.0.0", Root() / "v2");
  const fs::path catalogue = Repository() / "KorvelApps.xml";
  if (GetParam() == TServer::Nginx) {
    Serve();
  } else {
    ServeByLastModifiedOnly();
  }

  // Both publications fall in one second only if the update between them reads the catalogue
  // soon after the first: a run that a busy machine slowed beyond that is repeated with a
  // freshly written catalogue.
  struct timespec published {};
  bool soonAfter = false;
  for (int attempt = 1; attempt <= 5 && !soonAfter; ++attempt) {
    WriteTextFile(catalogue, HandWrittenCatalogue("HoldoutTool", "1.0.0.0"));
    published = ModifiedTime(catalogue);
    auto first = RunUpdate("first-" + std::to_string(attempt));
    ASSERT_EQ(first->Wait(), 0) << first->Err();
    soonAfter = std::time(nullptr) < published.tv_sec + kValidatorSafetySeconds;
  }
  ASSERT_TRUE(soonAfter) << "no update between the publications ended within their second";
  ASSERT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));

  // The second publication, as a rewrite within the same second leaves it.
  const std::string second = HandWrittenCatalogue("HoldoutTool", "2.0.0.0");
  ASSERT_EQ(second.size(), fs::file_size(catalogue));
  WriteTextFile(catalogue, second);
  const struct timespec times[2] = {{0, UTIME_OMIT}, published};
  ASSERT_EQ(::utimensat(AT_FDCWD, catalogue.c_str(), times, 0), 0);

  auto update = RunUpdate("second");
  ASSERT_EQ(update->Wait(), 0) << update->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v2"));
}

INSTANTIATE_TEST_SUITE_P(Servers, SameSecondRepublicationTest,
                         ::testing::Values(TServer::Nginx, TServer::LastModifiedOnly),
                         [](const ::testing::TestParamInfo<TServer>& info) {
                           return info.param == TServer::Nginx ? "Nginx" : "LastModifiedOnly";
                         });

}  // namespace
}  // namespace korvel::e2e
