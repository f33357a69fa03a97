#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "config/Folders.h"
#include "platform/KnownFolders.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class FoldersTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    SetSharedCacheRootForTesting((Root() / "shared").string() + "/");
    m_presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(m_presenter);
  }
  void TearDown() override {
    InstallMessagePresenter(nullptr);
    SetSharedCacheRootForTesting("");
  }
  std::string LastWarning() const {
    const auto boxes = m_presenter->Boxes();
    return boxes.empty() ? std::string() : boxes.back().Text;
  }
  std::shared_ptr<TRecordingPresenter> m_presenter;
};

TEST_F(FoldersTest, FoldersAreCreatedBelowTheirRoots) {
  const struct {
    const char* what;
    std::string (*get)();
    fs::path expected;
  } cases[] = {
      {"user data", GetUserDataFolder, Root() / "home/.local/share/Korvel/Connect"},
      {"temporary data", GetTempDataFolder,
       Root() / "tmp" / ("korvel-" + std::to_string(getuid())) / "Korvel/Connect"},
      {"shared cache", GetSharedCacheFolder, Root() / "shared/Connect/Cache"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.get(), c.expected.string() + "/") << c.what;
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.what;
  }
  EXPECT_EQ(m_presenter->Count(), 0u);
}

TEST_F(FoldersTest, AFolderThatCannotBeCreatedWarnsAndGivesNothing) {
  // Regular files where folders must go: creation fails even for an all-powerful user.
  test::WriteTextFile(Root() / "home/.local/share/Korvel", "x");
  test::WriteTextFile(Root() / "blocked", "x");
  SetSharedCacheRootForTesting((Root() / "blocked").string() + "/");
  SetVariable("XDG_CACHE_HOME", (Root() / "blocked/cache").string());
  SetVariable("TMPDIR", (Root() / "blocked").string());

  EXPECT_EQ(GetUserDataFolder(), "");
  EXPECT_EQ(LastWarning(), "Cannot create user data folder.");
  EXPECT_EQ(GetTempDataFolder(), "");
  EXPECT_EQ(LastWarning(), "Cannot create user data folder.");
  EXPECT_EQ(GetSharedCacheFolder(), "");
  EXPECT_EQ(LastWarning(), "Could not create repository directory.");
  EXPECT_EQ(m_presenter->Count(), 3u);
  for (const auto& box : m_presenter->Boxes()) EXPECT_EQ(box.Caption, "KORVEL Connect");
}

TEST_F(FoldersTest, PersonalFolderMustExist) {
  EXPECT_EQ(GetPersonalFolder(), "");
  EXPECT_EQ(LastWarning(), "Could not find user personal data folder.");
  fs::create_directories(Root() / "home/Documents");
  EXPECT_EQ(GetPersonalFolder(), (Root() / "home/Documents").string() + "/");
  EXPECT_EQ(m_presenter->Count(), 1u);
}

TEST_F(FoldersTest, DeleteDirectoryTreeEmptiesTheFolderButFollowsNoLink) {
  const fs::path tree = Root() / "cache";
  test::WriteTextFile(tree / "Top.PUT", "1");
  test::WriteTextFile(tree / "Sub Folder/Inner.txt", "2");
  test::WriteTextFile(tree / "Sub Folder/Deeper/MixedCase.DAT", "3");
  fs::create_directories(tree / "Empty");
  test::WriteTextFile(Root() / "outside/keep.txt", "keep");
  fs::create_directory_symlink(Root() / "outside", tree / "Sub Folder/link");

  EXPECT_TRUE(DeleteDirectoryTree(tree.string()));
  EXPECT_TRUE(fs::is_directory(tree));
  EXPECT_TRUE(fs::is_empty(tree));
  EXPECT_EQ(test::ReadTextFile(Root() / "outside/keep.txt"), "keep");
  EXPECT_TRUE(DeleteDirectoryTree((Root() / "missing").string()));
}

TEST_F(FoldersTest, DeleteDirectoryTreeLetsTheRefusalOfAPufferFileThrough) {
  const fs::path tree = Root() / "cache";
  test::WriteTextFile(tree / "a/data.puf", "puffer");
  EXPECT_THROW(
      {
        try {
          DeleteDirectoryTree(tree.string());
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Deleting puffer");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(fs::exists(tree / "a/data.puf"));
}

TEST_F(FoldersTest, ForceDirectoriesRetryCreatesParentsOrGivesUp) {
  const fs::path deep = Root() / "x/y/z";
  EXPECT_TRUE(ForceDirectoriesRetry(deep.string()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(ForceDirectoriesRetry(deep.string()));
  // Below a regular file no folder can ever exist; this takes the whole round of retries.
  test::WriteTextFile(Root() / "plain", "x");
  EXPECT_FALSE(ForceDirectoriesRetry((Root() / "plain/sub").string()));
  EXPECT_FALSE(ForceDirectoriesRetry(""));
}

}  // namespace
}  // namespace korvel
