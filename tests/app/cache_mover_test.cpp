/*
 * Checks how a cache folder is moved: the whole tree is copied to the new place first, and only
 * after a complete copy is the old cache passed to a callback that clears it. The fixture builds a
 * small old cache and records the folders given to that callback. Tests of a failed or refused
 * move therefore check two things, that the callback was not called and that the old files are
 * still readable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CacheMover.h"
#include "support/TestEnvironment.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

class CacheMoverTest : public HermeticTest {
 protected:
  void SetUp() override {
    oldCache = (Root() / "old" / "KorvelCache").string() + "/";
    WriteTextFile(fs::path(oldCache) / "App.exe.0123.PUT", "package");
    WriteTextFile(fs::path(oldCache) / "RollBackInfo" / "App" / "App.exe", "saved copy");
    // An empty folder has no file that would bring it along, so it shows whether the folders
    // themselves are copied.
    fs::create_directories(fs::path(oldCache) / "Empty");
  }

  // Only notes the folder and deletes nothing. The callback captures the fixture, so it must not
  // outlive the test.
  std::function<void(const std::string&)> RecordClear() {
    return [this](const std::string& folder) { cleared.push_back(folder); };
  }

  void ExpectOldCacheWhole() const {
    EXPECT_EQ(ReadTextFile(fs::path(oldCache) / "App.exe.0123.PUT"), "package");
    EXPECT_EQ(ReadTextFile(fs::path(oldCache) / "RollBackInfo" / "App" / "App.exe"), "saved copy");
  }

  std::string oldCache;
  std::vector<std::string> cleared;
};

TEST_F(CacheMoverTest, CopiesTheWholeTreeThenClearsTheOldCache) {
  const fs::path newCache = Root() / "new" / "KorvelCache";
  // A file of the same name in the target is replaced, not kept.
  WriteTextFile(newCache / "App.exe.0123.PUT", "stale");

  const TCacheMoveResult result = MoveCache(oldCache, newCache.string() + "/", RecordClear());

  EXPECT_EQ(result.Outcome, TCacheMoveOutcome::Moved);
  EXPECT_EQ(ReadTextFile(newCache / "App.exe.0123.PUT"), "package");
  EXPECT_EQ(ReadTextFile(newCache / "RollBackInfo" / "App" / "App.exe"), "saved copy");
  EXPECT_TRUE(fs::is_directory(newCache / "Empty"));
  EXPECT_EQ(cleared, std::vector<std::string>{oldCache});
}

TEST_F(CacheMoverTest, WithoutClearCallbackTheOldCacheStays) {
  const fs::path newCache = Root() / "new" / "KorvelCache";
  EXPECT_EQ(MoveCache(oldCache, newCache.string() + "/", nullptr).Outcome, TCacheMoveOutcome::Moved);
  EXPECT_EQ(ReadTextFile(newCache / "App.exe.0123.PUT"), "package");
  ExpectOldCacheWhole();
}

TEST_F(CacheMoverTest, AFolderThatCannotBeMadeKeepsTheOldCacheAndNamesTheEntry) {
  // A regular file where a folder must go fails for every user, root included.
  const fs::path newCache = Root() / "new" / "KorvelCache";
  WriteTextFile(newCache / "RollBackInfo", "in the way");

  const TCacheMoveResult result = MoveCache(oldCache, newCache.string() + "/", RecordClear());

  EXPECT_EQ(result.Outcome, TCacheMoveOutcome::CopyFailed);
  // The path is searched for the entry's name, not compared as a whole.
  EXPECT_NE(result.FailedPath.find("RollBackInfo"), std::string::npos) << result.FailedPath;
  EXPECT_TRUE(cleared.empty());
  ExpectOldCacheWhole();
  // What the failed move had already copied is taken back; the target's own file stays.
  EXPECT_FALSE(fs::exists(newCache / "App.exe.0123.PUT"));
  EXPECT_EQ(ReadTextFile(newCache / "RollBackInfo"), "in the way");
}

TEST_F(CacheMoverTest, RefusesFoldersInsideOneAnother) {
  struct Case {
    const char* name;
    std::string newCache;
  } cases[] = {
      {"target inside the old cache", oldCache + "Inner/KorvelCache/"},
      {"target containing the old cache", (Root() / "old").string() + "/"},
      {"target through a link into the old cache", (Root() / "link" / "KorvelCache").string() + "/"},
  };
  fs::create_directories(Root() / "link");
  // The last case has no visible relation to the old cache in its text; only following this link
  // shows that it leads inside. The link must exist before the loop runs.
  fs::create_directory_symlink(fs::path(oldCache) / "RollBackInfo", Root() / "link" / "KorvelCache");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cleared.clear();
    EXPECT_EQ(MoveCache(oldCache, c.newCache, RecordClear()).Outcome, TCacheMoveOutcome::Refused);
    EXPECT_TRUE(cleared.empty());
    ExpectOldCacheWhole();
  }
  // A refusal has to come before any folder is created, or the old cache would be left with a new
  // entry.
  EXPECT_FALSE(fs::exists(fs::path(oldCache) / "Inner"));
}

TEST_F(CacheMoverTest, AMissingOldCacheHasNothingToMove) {
  const std::string missing = (Root() / "none" / "KorvelCache").string() + "/";
  EXPECT_EQ(MoveCache(missing, (Root() / "new").string() + "/", RecordClear()).Outcome,
            TCacheMoveOutcome::NothingToMove);
  EXPECT_TRUE(cleared.empty());
}

// The /data paths need not exist, so they are compared by their text, without regard to case or a
// closing slash. The alias pair shares no such text and is equal only once the link is followed.
TEST_F(CacheMoverTest, SameCacheFolderIgnoresCaseSeparatorAndLinks) {
  fs::create_directory_symlink(fs::path(oldCache), Root() / "alias");
  struct Case {
    std::string first, second;
    bool same;
  } cases[] = {
      {"/data/Repo/KorvelCache/", "/DATA/repo/korvelcache/", true},
      {"/data/Repo/KorvelCache/", "/data/Repo/KorvelCache", true},
      {oldCache, (Root() / "alias").string() + "/", true},
      {"/data/Repo/KorvelCache/", "/data/Other/KorvelCache/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameCacheFolder(c.first, c.second), c.same) << c.first << " vs " << c.second;
  }
}

}  // namespace
}  // namespace korvel::test
