/*
 * Checks where the data, temporary and cache folders are placed, what happens when they cannot be
 * made or when others can change them, and how a folder tree is emptied without following links.
 * The locations come from the shared cache root and from environment variables, which the tests
 * point below their own root. The folder functions return a path ending in a slash; on failure
 * they return an empty string and show a warning, which the recording presenter catches. The tests
 * therefore compare the returned path, the state on disk and the messages together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "config/Folders.h"
#include "platform/KnownFolders.h"
#include "common/OrdinaryUser.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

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
    // An empty root ends the override, so later tests do not inherit this test's folder.
    SetSharedCacheRootForTesting("");
  }
  // Looks at the newest box alone and gives an empty string when there was none, so it cannot tell
  // a repeated warning from an old one.
  std::string LastWarning() const {
    const auto boxes = m_presenter->Boxes();
    return boxes.empty() ? std::string() : boxes.back().Text;
  }
  std::shared_ptr<TRecordingPresenter> m_presenter;
};

TEST_F(FoldersTest, FoldersAreCreatedBelowTheirRoots) {
  // The functions share one signature, so a pointer to each lets the same two checks run on all of
  // them. The temporary folder has the user's number in its name, which keeps users of one machine
  // apart.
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
    // The returned text ends in a slash, the expected path does not. The call itself must also
    // have created the folder, which the next line checks.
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
  // The per-user cache stands in for a shared cache that cannot be used, so it has to be blocked
  // as well for the last call to come back empty.
  SetVariable("XDG_CACHE_HOME", (Root() / "blocked/cache").string());
  SetVariable("TMPDIR", (Root() / "blocked").string());

  EXPECT_EQ(GetUserDataFolder(), "");
  EXPECT_EQ(LastWarning(), "Cannot create user data folder.");
  EXPECT_EQ(GetTempDataFolder(), "");
  EXPECT_EQ(LastWarning(), "Cannot create user data folder.");
  EXPECT_EQ(GetSharedCacheFolder(), "");
  EXPECT_EQ(LastWarning(), "Could not create repository directory.");
  // The first two warnings have the same text, so only the count shows that the temporary folder
  // gave one of its own.
  EXPECT_EQ(m_presenter->Count(), 3u);
  for (const auto& box : m_presenter->Boxes()) EXPECT_EQ(box.Caption, "KORVEL Connect");
}

TEST_F(FoldersTest, PersonalFolderMustExist) {
  // Unlike the folders above, this one is not created: the first call warns and the second
  // succeeds once the folder is there. The count of one shows that success adds no message.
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
  // The link lies two levels down, so the check for links has to happen at every level and not
  // just at the start.
  fs::create_directory_symlink(Root() / "outside", tree / "Sub Folder/link");

  EXPECT_TRUE(DeleteDirectoryTree(tree.string()));
  // The start folder itself stays and is empty afterwards. The link is gone, and the file it led
  // to is untouched.
  EXPECT_TRUE(fs::is_directory(tree));
  EXPECT_TRUE(fs::is_empty(tree));
  EXPECT_EQ(test::ReadTextFile(Root() / "outside/keep.txt"), "keep");
  // A folder that does not exist counts as already emptied.
  EXPECT_TRUE(DeleteDirectoryTree((Root() / "missing").string()));
}

TEST_F(FoldersTest, DeleteDirectoryTreeRemovesAStartFolderThatIsALinkWithoutEnteringIt) {
  test::WriteTextFile(Root() / "precious/keep.txt", "keep");
  fs::create_directories(Root() / "cache");
  fs::create_directory_symlink(Root() / "precious", Root() / "cache/KorvelCache");
  // With a trailing slash the system resolves the link and means the folder behind it; without one
  // the path means the link. Both spellings must remove just the link.
  for (const char* spelling : {"cache/KorvelCache/", "cache/KorvelCache"}) {
    // The first round is expected to have removed the link, so the second one makes it again.
    if (!fs::is_symlink(Root() / "cache/KorvelCache")) {
      fs::create_directory_symlink(Root() / "precious", Root() / "cache/KorvelCache");
    }
    EXPECT_TRUE(DeleteDirectoryTree((Root() / spelling).string())) << spelling;
    // symlink_status looks at the link itself; a plain exists would follow it and judge the target
    // instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() / "cache/KorvelCache"))) << spelling;
    EXPECT_EQ(test::ReadTextFile(Root() / "precious/keep.txt"), "keep") << spelling;
  }
}

// The shared cache as another local user could leave it: prepare runs as root, plant in a
// child at uid 65534 that puts a link named like the download cache where it can.
struct TSharedCacheAttack {
  const char* what;
  std::function<void()> prepare;
  // Returns whether the link could be made, so a case that was not set up fails the test instead
  // of passing unnoticed.
  std::function<bool(const std::string& link, const std::string& target)> plant;
};

TEST_F(FoldersTest, ASharedCacheOthersCanChangeIsRefusedForThePerUserCache) {
  // Giving a folder to another user number requires root, so without it none of the cases can be
  // built.
  if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root to make";
  const fs::path shared = Root() / "shared";
  const fs::path cache = shared / "Connect/Cache";
  const std::string connect = (shared / "Connect").string();
  const std::string cacheText = cache.string();
  const std::string precious = (Root() / "precious").string();
  const auto plantLink = [](const std::string& link, const std::string& target) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
  };
  // The lambdas refer to the paths above by reference, which works because they run before this
  // test returns.
  const TSharedCacheAttack attacks[] = {
      {"the cache folder handed to another user", [&] { ::chown(cache.c_str(), 65534, 65534); }, plantLink},
      {"the cache folder writable by another user's group",
       [&] {
         ::chown(cache.c_str(), 0, 65534);
         fs::permissions(cache, fs::perms(0775), fs::perm_options::replace);
       },
       plantLink},
      {"the shared root writable by everybody before anything was made in it",
       [&] {
         // Removing Connect lets the other user create it; 0777 on the parent gives them the right
         // to do so.
         fs::remove_all(connect);
         fs::permissions(shared, fs::perms(0777), fs::perm_options::replace);
       },
       [&](const std::string& link, const std::string& target) {
         // Folders that look sound (0755), but another user's.
         return ::mkdir(connect.c_str(), 0755) == 0 && ::mkdir(cacheText.c_str(), 0755) == 0 &&
                ::symlink(target.c_str(), link.c_str()) == 0;
       }},
  };
  const std::string perUser = (Root() / "home/.cache/Korvel/Connect/Cache").string() + "/";
  for (const auto& attack : attacks) {
    // Each case changes owners or modes, so the shared tree is built again from nothing for the
    // next one.
    fs::remove_all(shared);
    fs::remove_all(precious);
    test::WriteTextFile(Root() / "precious/keep.txt", "keep");
    fs::create_directories(cache);
    for (const fs::path& folder : {shared, shared / "Connect", cache}) {
      // The umask can reduce the modes of newly created folders, so 0755 is set explicitly.
      fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
    }
    test::OpenForOrdinaryUser(Root(), shared);
    attack.prepare();
    const std::string link = (cache / "KorvelCache").string();
    ASSERT_TRUE(test::RunAsOrdinaryUser([&] { return attack.plant(link, precious); })) << attack.what;

    // The part below the cache is kept and only its base changes: the shared KorvelCache/ becomes
    // the per-user KorvelCache/.
    EXPECT_EQ(TrustedCacheFolder(cacheText + "/KorvelCache/"), perUser + "KorvelCache/") << attack.what;
    EXPECT_EQ(GetSharedCacheFolder(), perUser) << attack.what;
    EXPECT_TRUE(fs::is_directory(perUser)) << attack.what;
    EXPECT_EQ(test::ReadTextFile(Root() / "precious/keep.txt"), "keep") << attack.what;
  }
  // Told once per location, naming both folders.
  ASSERT_EQ(m_presenter->Count(), 1u);
  EXPECT_NE(LastWarning().find(cacheText + "/KorvelCache/"), std::string::npos) << LastWarning();
  EXPECT_NE(LastWarning().find(perUser + "KorvelCache/"), std::string::npos) << LastWarning();
}

TEST_F(FoldersTest, ASoundSharedCacheAndFoldersOutsideItAreKept) {
  // A umask that lets the group write must not make our own folders untrusted next time.
  const mode_t umaskBefore = ::umask(002);
  const std::string shared = GetSharedCacheFolder();
  ::umask(umaskBefore);
  EXPECT_EQ(shared, (Root() / "shared/Connect/Cache").string() + "/");
  EXPECT_EQ(TrustedCacheFolder(shared + "KorvelCache/"), shared + "KorvelCache/");
  // Made by us without group or other write access whatever the umask.
  struct stat info {};
  ASSERT_EQ(::lstat((Root() / "shared/Connect").c_str(), &info), 0);
  // The mask 022 picks the write bits of group and others: 0755 gives 0, while 0775 would give
  // 020.
  EXPECT_EQ(info.st_mode & 022, 0u);
  // A repository the user chose elsewhere is the user's business, sound or not.
  fs::create_directories(Root() / "open");
  fs::permissions(Root() / "open", fs::perms(0777), fs::perm_options::replace);
  // The path comes back unchanged although its parent is open to everybody, because the check
  // concerns the shared cache root alone.
  EXPECT_EQ(TrustedCacheFolder((Root() / "open/KorvelCache/").string()), (Root() / "open/KorvelCache/").string());
  EXPECT_EQ(m_presenter->Count(), 0u);
}

TEST_F(FoldersTest, DeleteDirectoryTreeLetsTheRefusalOfAPufferFileThrough) {
  const fs::path tree = Root() / "cache";
  test::WriteTextFile(tree / "a/data.puf", "puffer");
  // EXPECT_THROW sees only the type, so the inner handler compares the text and throws the same
  // exception on. Other outcomes of DeleteDirectoryTree are reported by its return value.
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
  // A folder that is already there counts as success, so callers need not check first.
  EXPECT_TRUE(ForceDirectoriesRetry(deep.string()));
  // Below a regular file no folder can ever exist; this takes the whole round of retries.
  test::WriteTextFile(Root() / "plain", "x");
  EXPECT_FALSE(ForceDirectoriesRetry((Root() / "plain/sub").string()));
  // An empty path is answered with false, which lets a caller pass on the empty result of a folder
  // function.
  EXPECT_FALSE(ForceDirectoriesRetry(""));
}

}  // namespace
}  // namespace korvel
