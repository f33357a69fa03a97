// Clearing the cache as root when another local user could change the shared cache: nothing
// outside the cache may go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "E2eFixture.h"
#include "common/OrdinaryUser.h"

namespace korvel::e2e {
namespace {

class SharedCacheTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root to make";
    ClientEnvironment["KORVEL_TEST_CONNECTION_STATE"] = "absent";
    test::WriteTextFile(Precious() / "keep.txt", "keep");
  }

  fs::path SharedCache() const { return Root() / "shared-cache" / "Connect" / "Cache"; }
  fs::path PerUserCache() const { return Root() / "home" / ".cache" / "Korvel" / "Connect" / "Cache" / "KorvelCache"; }
  fs::path Precious() const { return Root() / "precious"; }
  fs::path ConfigFile() const { return Root() / "home" / ".local" / "share" / "Korvel" / "Connect" / "config.xml"; }

  // Runs "KorvelUpdater -c" to its end and returns what it wrote to standard error.
  std::string ClearCache(const std::string& logName) {
    auto run = Start(BinaryPath("KorvelUpdater"), {"-c"}, logName);
    EXPECT_EQ(run->Wait(), 0) << run->Err();
    return run->Err();
  }
};

TEST_F(SharedCacheTest, ClearCacheRefusesASharedCacheAnotherUserCanChange) {
  // A first run while the shared cache is sound stores it as the repository.
  ClearCache("sound");
  ASSERT_NE(test::ReadTextFile(ConfigFile()).find(SharedCache().string()), std::string::npos);

  // Another user gets the cache folder and puts a link named like the download cache in it,
  // pointing at a folder of root's.
  ASSERT_EQ(::chown(SharedCache().c_str(), 65534, 65534), 0);
  test::OpenForOrdinaryUser(Root(), SharedCache());
  const std::string link = (SharedCache() / "KorvelCache").string();
  const std::string target = Precious().string();
  ASSERT_TRUE(test::RunAsOrdinaryUser([&] { return ::symlink(target.c_str(), link.c_str()) == 0; }));
  test::WriteTextFile(PerUserCache() / "App" / "old.PUT", "old");

  const std::string errors = ClearCache("attacked");
  EXPECT_EQ(test::ReadTextFile(Precious() / "keep.txt"), "keep");
  EXPECT_TRUE(fs::is_symlink(link)) << "the refused cache is not touched at all";
  EXPECT_FALSE(fs::exists(PerUserCache() / "App")) << "the per-user cache was cleared instead";
  EXPECT_NE(errors.find("can be changed by other users"), std::string::npos) << errors;
}

TEST_F(SharedCacheTest, ClearCacheRemovesALinkInPlaceOfTheCacheFolderWithoutEnteringIt) {
  // A repository the user chose, open to everybody, where another user put the link.
  const fs::path open = Root() / "open";
  fs::create_directories(open);
  fs::permissions(open, fs::perms(0777), fs::perm_options::replace);
  ClearCache("first");
  std::string config = test::ReadTextFile(ConfigFile());
  const std::string stored = "<Repository>" + SharedCache().string() + "/</Repository>";
  const auto at = config.find(stored);
  ASSERT_NE(at, std::string::npos) << config;
  config.replace(at, stored.size(), "<Repository>" + open.string() + "/</Repository>");
  test::WriteTextFile(ConfigFile(), config);

  test::OpenForOrdinaryUser(Root(), open);
  const std::string link = (open / "KorvelCache").string();
  const std::string target = Precious().string();
  ASSERT_TRUE(test::RunAsOrdinaryUser([&] { return ::symlink(target.c_str(), link.c_str()) == 0; }));

  ClearCache("attacked");
  EXPECT_EQ(test::ReadTextFile(Precious() / "keep.txt"), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "the link itself goes";
}

}  // namespace
}  // namespace korvel::e2e
