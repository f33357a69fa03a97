#include "publish/TPublishRepository.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/SafePaths.h"
#include "catalogue/TKorvelApplications.h"
#include "catalogue/TValidityCheck.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class PublishRepositoryTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    test::WriteTextFile(Root() / "v1/demo", "#!/bin/sh\necho one\n");
    chmod((Root() / "v1/demo").c_str(), 0755);
    test::WriteTextFile(Root() / "v1/lib/data file.txt", "first");
    test::WriteTextFile(Root() / "changes.txt", "What is new");
  }

  TPublishRequest Request(const std::string& version, const std::string& folder) const {
    TPublishRequest request;
    request.AppName = "Demo App";
    request.Version = version;
    request.FromFolder = (Root() / folder).string();
    request.Process = "demo";
    request.ChangesFile = (Root() / "changes.txt").string();
    return request;
  }

  std::string Repo() const { return (Root() / "repo").string(); }
};

TEST_F(PublishRepositoryTest, PublishedVersionReadsBackThroughTheClientsReaders) {
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << error;

  TKorvelApplications applications(true);
  ASSERT_TRUE(applications.LoadApplicationsData(Repo() + "/KorvelApps.xml"));
  ASSERT_EQ(applications.ApplicationCount(), 1);
  TKorvelApplication* app = applications.GetApplicationByName("demo app");
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(app->VersionCount(), 1);
  EXPECT_EQ(app->ProcessList, std::vector<std::string>{"demo"});
  const TVersion* version = app->GetVersionByValue("1.0");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->ServerLocation, "Demo App/1.0/");
  EXPECT_TRUE(fs::is_regular_file(fs::path(Repo()) / version->Changes));

  TValidityCheck validity;
  ASSERT_TRUE(validity.LoadAppValidityData(Repo() + "/Demo App/1.0/ValidityCheck.xml"));
  EXPECT_EQ(validity.AppValid.AppName, "Demo App");
  ASSERT_EQ(validity.Count(), 2);
  EXPECT_TRUE(AllEntriesSafe(validity));
  const TValidityData* script = validity.Items(0);
  EXPECT_EQ(script->FileName, "demo");
  EXPECT_EQ(script->InstallPath, "");
  EXPECT_EQ(script->Mode, "755");
  const TValidityData* data = validity.Items(1);
  EXPECT_EQ(data->FileName, "data file.txt");
  EXPECT_EQ(data->InstallPath, "lib/");
  EXPECT_EQ(data->Size, "5");
  EXPECT_EQ(data->MD5, "8B04D5E3775D298E78455EFC5CA404D5");  // md5("first")
  EXPECT_TRUE(fs::is_regular_file(fs::path(Repo()) / (data->ServerPath + data->FileName)));

  EXPECT_TRUE(TPublishRepository(Repo()).Verify().empty());
}

TEST_F(PublishRepositoryTest, SecondVersionJoinsTheSameApplication) {
  test::WriteTextFile(Root() / "v2/demo", "#!/bin/sh\necho two\n");
  std::string error;
  TPublishRepository repository(Repo());
  ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
  ASSERT_TRUE(repository.AddVersion(Request("2.0", "v2"), error)) << error;

  TKorvelApplications applications(true);
  ASSERT_TRUE(applications.LoadApplicationsData(Repo() + "/KorvelApps.xml"));
  ASSERT_EQ(applications.ApplicationCount(), 1);
  EXPECT_EQ(applications.Items(0)->LatestVersionFromXml(), "2.0");
}

TEST_F(PublishRepositoryTest, RefusedRequestsLeaveTheRepositoryUnchanged) {
  std::string error;
  TPublishRepository repository(Repo());
  ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
  const std::string catalogue = test::ReadTextFile(Repo() + "/KorvelApps.xml");

  struct Case {
    const char* what;
    TPublishRequest request;
    const char* message;
  };
  TPublishRequest existing = Request("1.0.0.0", "v1");
  TPublishRequest missingFolder = Request("3.0", "nowhere");
  TPublishRequest hostileVersion = Request("../3.0", "v1");
  TPublishRequest missingChanges = Request("3.0", "v1");
  missingChanges.ChangesFile = (Root() / "gone.txt").string();
  const Case cases[] = {
      {"existing version", existing, "already published"},
      {"missing folder", missingFolder, "does not exist"},
      {"hostile version", hostileVersion, "folder name"},
      {"missing change log", missingChanges, "Not a readable file"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(repository.AddVersion(c.request, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(test::ReadTextFile(Repo() + "/KorvelApps.xml"), catalogue) << c.what;
    EXPECT_FALSE(fs::exists(Repo() + "/Demo App/3.0")) << c.what;
  }
}

// Notes, at every flush, what a power loss at that moment would leave behind; fails the flush
// numbered failAt (1-based).
class RecordingFlusher : public TPublishFlusher {
 public:
  RecordingFlusher(std::string repo, int failAt = 0) : m_repo(std::move(repo)), m_failAt(failAt) {}
  bool FlushFileSystem(const std::string& folder) override {
    return Note("file system", folder) && TPublishFlusher::FlushFileSystem(folder);
  }
  bool FlushFolder(const std::string& folder) override {
    return Note("folder", folder) && TPublishFlusher::FlushFolder(folder);
  }

  struct Flush {
    std::string Kind;
    std::string Folder;  // relative to the repository
    int FilesBelow;      // regular files below the flushed folder
    bool VersionInPlace;
    bool Listed;
  };
  std::vector<Flush> Flushes;

 private:
  bool Note(const std::string& kind, const std::string& folder) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) files += entry.is_regular_file();
    std::string relative = fs::path(folder).lexically_relative(m_repo).generic_string();
    if (relative.find(".staging-") != std::string::npos) relative = "staging";
    Flushes.push_back({kind, relative, files, fs::exists(m_repo + "/Demo App/1.0"),
                       test::ReadTextFile(m_repo + "/KorvelApps.xml").find("\"1.0\"") != std::string::npos});
    return static_cast<int>(Flushes.size()) != m_failAt;
  }
  std::string m_repo;
  int m_failAt;
};

TEST_F(PublishRepositoryTest, VersionIsOnDiskBeforeItIsRenamedAndListed) {
  RecordingFlusher flusher(Repo());
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo(), &flusher).AddVersion(Request("1.0", "v1"), error)) << error;
  ASSERT_EQ(flusher.Flushes.size(), 3u);
  // Two files, the change log and the validity list, all staged and nothing pointing at them.
  const auto& staged = flusher.Flushes[0];
  EXPECT_EQ(staged.Kind + " " + staged.Folder, "file system staging");
  EXPECT_EQ(staged.FilesBelow, 4);
  EXPECT_FALSE(staged.VersionInPlace);
  EXPECT_FALSE(staged.Listed);
  // Renamed into place, its rename made durable, still not listed.
  const auto& renamed = flusher.Flushes[1];
  EXPECT_EQ(renamed.Kind + " " + renamed.Folder, "folder Demo App");
  EXPECT_TRUE(renamed.VersionInPlace);
  EXPECT_FALSE(renamed.Listed);
  const auto& listed = flusher.Flushes[2];
  EXPECT_EQ(listed.Kind + " " + listed.Folder, "folder .");
  EXPECT_TRUE(listed.Listed);
}

TEST_F(PublishRepositoryTest, FailedFlushLeavesTheVersionUnlisted) {
  for (int failAt : {1, 2}) {
    RecordingFlusher flusher(Repo(), failAt);
    std::string error;
    EXPECT_FALSE(TPublishRepository(Repo(), &flusher).AddVersion(Request("1.0", "v1"), error)) << failAt;
    EXPECT_NE(error.find("to disk"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Repo() + "/KorvelApps.xml")) << failAt;
    // Neither the version nor its staging copy stays behind.
    EXPECT_TRUE(fs::is_empty(Repo() + "/Demo App")) << failAt;
  }
}

TEST_F(PublishRepositoryTest, VerifyReportsCorruptedAndMissingFiles) {
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << error;
  test::WriteTextFile(Repo() + "/Demo App/1.0/files/lib/data file.txt", "FIRST");
  fs::remove(Repo() + "/Demo App/1.0/files/demo");

  const std::vector<std::string> problems = TPublishRepository(Repo()).Verify();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("missing Demo App/1.0/files/demo"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("wrong digest Demo App/1.0/files/lib/data file.txt"), std::string::npos)
      << problems[1];
}

TEST_F(PublishRepositoryTest, VerifyOfAMissingRepositorySaysSo) {
  const std::vector<std::string> problems = TPublishRepository(Repo()).Verify();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("KorvelApps.xml"), std::string::npos);
}

}  // namespace
}  // namespace korvel
