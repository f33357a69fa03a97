/*
 * Checks where the program looks for its folders and which of them it accepts. The lookups read
 * the environment when called, so a test changes a variable and simply asks again; results end in
 * a slash, and an empty string means no usable folder. The second half plants links, foreign
 * owners and loose permissions to see them refused. CreateExclusiveFile then works inside the
 * folder that PrivateTempFolder returns.
 */
#include "platform/KnownFolders.h"

#include "support/TestEnvironment.h"

#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HermeticTest;

class KnownFoldersTest : public HermeticTest {
 protected:
  // The override applies to the whole process, so it must not carry over into the next test.
  void TearDown() override { SetSharedCacheRootForTesting(""); }
  std::string Home() const { return (Root() / "home").string(); }
  // Has no trailing slash, unlike the result of PrivateTempFolder: with one, lstat would follow a
  // link to a folder instead of reporting the link.
  std::string PrivateFolderPath() const {
    return (Root() / "tmp" / ("korvel-" + std::to_string(::getuid()))).string();
  }
};

TEST_F(KnownFoldersTest, XdgVariablesWinAndHomeIsTheFallback) {
  // One value comes without a trailing slash and the next with it; both results end in exactly
  // one.
  SetVariable("XDG_DATA_HOME", "/data/here");
  SetVariable("XDG_CONFIG_HOME", "/config/here/");
  SetVariable("XDG_CACHE_HOME", "relative/ignored");  // relative values are invalid
  EXPECT_EQ(UserRoamingDataRoot(), "/data/here/");
  EXPECT_EQ(UserConfigRoot(), "/config/here/");
  EXPECT_EQ(UserCacheRoot(), Home() + "/.cache/");

  SetVariable("XDG_DATA_HOME", std::nullopt);
  // An empty variable counts the same as one that is not set.
  SetVariable("XDG_CONFIG_HOME", "");
  EXPECT_EQ(UserRoamingDataRoot(), Home() + "/.local/share/");
  EXPECT_EQ(UserConfigRoot(), Home() + "/.config/");

  SetVariable("HOME", std::nullopt);
  // With neither variable there is no base left, and the result is empty rather than a path
  // relative to the current folder.
  EXPECT_EQ(UserRoamingDataRoot(), "");
  EXPECT_EQ(UserConfigRoot(), "");
}

TEST_F(KnownFoldersTest, DocumentsFolderComesFromUserDirsWithHomeExpanded) {
  const fs::path dirs = Root() / "home/.config/user-dirs.dirs";
  EXPECT_EQ(DocumentsFolder(), Home() + "/Documents/");

  // The reader has to pass over the comment and the desktop entry, and keep the space inside the
  // quotes.
  test::WriteTextFile(dirs, "# written by a desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                            "XDG_DOCUMENTS_DIR=\"$HOME/Meine Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), Home() + "/Meine Dokumente/");

  test::WriteTextFile(dirs, "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(DocumentsFolder(), "/srv/docs/");

  // A value that is neither absolute nor $HOME-based does not count.
  test::WriteTextFile(dirs, "XDG_DOCUMENTS_DIR=\"docs\"\n");
  EXPECT_EQ(DocumentsFolder(), Home() + "/Documents/");
}

TEST_F(KnownFoldersTest, SharedCacheFallsBackToTheUserCacheWhenItCannotBeMade) {
  const fs::path shared = Root() / "shared";
  SetSharedCacheRootForTesting(shared.string());
  // Asking for the root also creates the folder, as the next check shows.
  EXPECT_EQ(SharedCacheRoot(), shared.string() + "/");
  EXPECT_TRUE(fs::is_directory(shared));

  // A file where a parent folder should be: the shared folder can never exist.
  test::WriteTextFile(Root() / "blocked", "");
  SetSharedCacheRootForTesting((Root() / "blocked/cache").string());
  // The user cache is shared with other programs, so the fallback adds a subfolder of its own.
  EXPECT_EQ(SharedCacheRoot(), Home() + "/.cache/Korvel/");
}

TEST_F(KnownFoldersTest, SharedCacheCanBeMovedByTheEnvironmentForProgramsUnderTest) {
  const fs::path shared = Root() / "e2e-shared";
  // No call to SetSharedCacheRootForTesting is needed, so the variable also works for a program
  // started as a separate process.
  SetVariable("KORVEL_TEST_SHARED_CACHE_ROOT", shared.string());
  EXPECT_EQ(SharedCacheRoot(), shared.string() + "/");
  EXPECT_TRUE(fs::is_directory(shared));
}

TEST_F(KnownFoldersTest, TrustedFolderChainRefusesLinksForeignOwnersAndWritableFolders) {
  const fs::path root = Root() / "shared";
  // Each case alters a sound tree root/a/b/c and then checks the path in "below", starting at the
  // root. A missing tail is accepted, but a dangling link is not, because the link itself exists.
  // "a/../a/b" is refused even though it leads to a sound folder.
  const struct {
    const char* what;
    std::function<void()> change;
    const char* below;
    bool trusted;
  } cases[] = {
      {"a sound chain", [] {}, "a/b/c/", true},
      {"a tail that does not exist yet", [] {}, "a/b/missing/deeper", true},
      {"the root alone", [] {}, "", true},
      {"a step that is a link to a sound folder",
       [&] {
         // The folder moves out of the tree and a link takes its place, so a/b/c still resolves
         // and only the link can be the reason for refusal.
         fs::rename(root / "a/b", Root() / "real-b");
         fs::create_directory_symlink(Root() / "real-b", root / "a/b");
       },
       "a/b/c", false},
      {"a dangling link at the end", [&] { fs::create_directory_symlink(Root() / "nowhere", root / "a/b/c/d"); },
       "a/b/c/d", false},
      {"a group-writable step", [&] { fs::permissions(root / "a", fs::perms(0775), fs::perm_options::replace); },
       "a/b/c", false},
      {"a root writable by others, sticky as /tmp",
       [&] { fs::permissions(root, fs::perms(01777), fs::perm_options::replace); }, "a", false},
      {"a file where a folder should be", [&] { test::WriteTextFile(root / "a/b/c/file", ""); }, "a/b/c/file", false},
      {"a step back up", [] {}, "a/../a/b", false},
  };
  for (const auto& c : cases) {
    // The tree is rebuilt for each case, since changes would otherwise add up. The moved folder
    // lies outside the root and needs its own removal.
    fs::remove_all(root);
    fs::remove_all(Root() / "real-b");
    fs::create_directories(root / "a/b/c");
    // Modes are set explicitly because those of new folders depend on the umask, and a
    // group-writable result would fail the sound cases.
    for (const fs::path& folder : {root, root / "a", root / "a/b", root / "a/b/c"}) {
      fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
    }
    c.change();
    EXPECT_EQ(IsTrustedFolderChain(root.string() + "/", c.below), c.trusted) << c.what;
  }
}

TEST_F(KnownFoldersTest, TrustedFolderChainRefusesAFolderOfAnotherOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const fs::path root = Root() / "shared";
  fs::create_directories(root / "Connect/Cache");
  for (const fs::path& folder : {root, root / "Connect", root / "Connect/Cache"}) {
    fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
  }
  // Accepted first, so the refusal below can come only from the change of owner.
  EXPECT_TRUE(IsTrustedFolderChain(root.string(), "Connect/Cache/"));
  // Only the middle step changes hands. The last folder is still ours, so checking the end of the
  // path alone would miss it.
  ASSERT_EQ(::chown((root / "Connect").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(IsTrustedFolderChain(root.string(), "Connect/Cache/"));
}

TEST_F(KnownFoldersTest, PrivateTempFolderIsCreatedForUsAlone) {
  const std::string folder = PrivateTempFolder();
  ASSERT_EQ(folder, PrivateFolderPath() + "/");
  struct stat info {};
  // lstat describes the name itself, so a link to a suitable folder would not pass as one.
  ASSERT_EQ(::lstat(PrivateFolderPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(PrivateTempFolder(), folder);  // an existing safe folder is reused
}

TEST_F(KnownFoldersTest, PrivateTempFolderRefusesWhatAnotherUserCouldHavePlanted) {
  // A link to a folder that is otherwise perfect.
  const fs::path target = Root() / "elsewhere";
  fs::create_directory(target);
  // The target gets the very mode that is required, which leaves the link as the only flaw.
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(target, PrivateFolderPath());
  EXPECT_EQ(PrivateTempFolder(), "");
  fs::remove(PrivateFolderPath());

  // Our own folder, but any access bit for group or others, others alone included.
  fs::create_directory(PrivateFolderPath());
  // 0740 and 0720 open the folder to the group only, 0702 and 0701 to others only, so a check of
  // just one of the two would let some of these through.
  for (const unsigned mode : {0777u, 0740u, 0702u, 0701u, 0720u}) {
    fs::permissions(PrivateFolderPath(), fs::perms(mode), fs::perm_options::replace);
    EXPECT_EQ(PrivateTempFolder(), "") << std::oct << mode;
  }
  fs::remove(PrivateFolderPath());

  // A file of that name.
  test::WriteTextFile(PrivateFolderPath(), "");
  EXPECT_EQ(PrivateTempFolder(), "");
}

TEST_F(KnownFoldersTest, PrivateTempFolderRefusesAFolderOfAnotherOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  fs::create_directory(PrivateFolderPath());
  fs::permissions(PrivateFolderPath(), fs::perms::owner_all, fs::perm_options::replace);
  // The mode is still 0700 here, so the owner alone decides.
  ASSERT_EQ(::chown(PrivateFolderPath().c_str(), 65534, 65534), 0);
  EXPECT_EQ(PrivateTempFolder(), "");
}

TEST_F(KnownFoldersTest, ExclusiveFileNeverReusesOrFollowsAnExistingName) {
  const std::string folder = PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  std::string path;
  int fd = CreateExclusiveFile(folder, "report.txt", path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(path, folder + "report.txt");
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::close(fd);

  // Starts with text to show that a failure clears it. A caller that ignores the -1 is then not
  // left with a path that looks usable.
  std::string again = "unchanged";
  EXPECT_EQ(CreateExclusiveFile(folder, "report.txt", again), -1);
  EXPECT_EQ(again, "");

  // A dangling link planted under the name must not create its target.
  const fs::path victim = Root() / "victim";
  fs::create_symlink(victim, folder + "setup.bin");
  // Exclusive creation fails on a link even if its target is missing, whereas a plain create would
  // follow it and make the victim file.
  EXPECT_EQ(CreateExclusiveFile(folder, "setup.bin", path), -1);
  EXPECT_FALSE(fs::exists(victim));

  // Only a plain file name is accepted: not an empty one, not the folder or its parent, and
  // nothing with a slash.
  for (const char* bad : {"", ".", "..", "../escape", "sub/name"}) {
    EXPECT_EQ(CreateExclusiveFile(folder, bad, path), -1) << bad;
  }
  // The private folder lies directly in tmp, so "../escape" would have ended up here.
  EXPECT_FALSE(fs::exists(Root() / "tmp/escape"));
}

TEST(KnownFolders, ExecutablePathIsThisTestProgram) {
  const std::string path = ExecutablePath();
  // Tied to the name of the test binary, so renaming that target means changing this line.
  EXPECT_EQ(fs::path(path).filename(), "platform_tests");
  // Compares the files themselves and not the spelling of their paths.
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
  EXPECT_EQ(ExecutableFolder(), fs::path(path).parent_path().string() + "/");
}

}  // namespace
}  // namespace korvel
