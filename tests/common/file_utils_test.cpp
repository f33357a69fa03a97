#include "common/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

#include "common/OrdinaryUser.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class FileUtilsTest : public test::HermeticTest {
 protected:
  static mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  // Every name in a folder, to catch temporary files left behind.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileUtilsTest, DeleteFileGuardedRefusesPufferInAnyCase) {
  for (const char* name : {"data.puf", "DATA.PUF", "x.Puf"}) {
    const fs::path file = Root() / name;
    test::WriteTextFile(file, "keep");
    try {
      DeleteFileGuarded(file.string());
      ADD_FAILURE() << "no error for " << name;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Deleting puffer");
    }
    EXPECT_TRUE(fs::exists(file)) << name;
  }
}

TEST_F(FileUtilsTest, DeleteFileGuardedDeletesOrReportsFalse) {
  const fs::path file = Root() / "old.puf.xml";
  test::WriteTextFile(file, "x");
  EXPECT_TRUE(DeleteFileGuarded(file.string()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(DeleteFileGuarded(file.string()));
  fs::create_directory(Root() / "folder");
  EXPECT_FALSE(DeleteFileGuarded((Root() / "folder").string()));
  EXPECT_TRUE(fs::exists(Root() / "folder"));
}

TEST_F(FileUtilsTest, SameFileContentComparesEveryByte) {
  // Past one read block, so a difference in a later block counts too.
  const std::string bytes(200000, 'x');
  std::string lastDiffers = bytes;
  lastDiffers.back() = 'y';
  test::WriteTextFile(Root() / "a", bytes);
  fs::create_directory(Root() / "folder");
  struct Case {
    const char* name;
    std::string content;  // written to "b"; empty name: "b" not written
    bool same;
  };
  const Case cases[] = {{"same bytes", bytes, true},
                        {"last byte differs", lastDiffers, false},
                        {"shorter", bytes.substr(1), false},
                        {"empty", "", false}};
  for (const Case& c : cases) {
    test::WriteTextFile(Root() / "b", c.content);
    EXPECT_EQ(SameFileContent((Root() / "a").string(), (Root() / "b").string()), c.same) << c.name;
  }
  EXPECT_FALSE(SameFileContent((Root() / "a").string(), (Root() / "missing").string()));
  EXPECT_FALSE(SameFileContent((Root() / "folder").string(), (Root() / "folder").string()));
  test::WriteTextFile(Root() / "empty1", "");
  test::WriteTextFile(Root() / "empty2", "");
  EXPECT_TRUE(SameFileContent((Root() / "empty1").string(), (Root() / "empty2").string()));
}

TEST_F(FileUtilsTest, CopyFileToReplacesContentKeepingTargetMode) {
  const fs::path source = Root() / "new.bin";
  const fs::path target = Root() / "app.bin";
  test::WriteTextFile(source, "new content");
  test::WriteTextFile(target, "old");
  ::chmod(source.c_str(), 0600);
  ::chmod(target.c_str(), 0751);

  EXPECT_FALSE(CopyFileTo(source.string(), target.string(), true));
  EXPECT_EQ(test::ReadTextFile(target), "old");

  ASSERT_TRUE(CopyFileTo(source.string(), target.string(), false));
  EXPECT_EQ(test::ReadTextFile(target), "new content");
  EXPECT_EQ(ModeOf(target), 0751u);
  EXPECT_EQ(Names(Root()), (std::vector<std::string>{"app.bin", "home", "new.bin", "run", "tmp"}));
}

TEST_F(FileUtilsTest, CopyFileToNewTargetTakesSourceModeAndTime) {
  const fs::path source = Root() / "tool";
  const fs::path target = Root() / "copy" ;
  test::WriteTextFile(source, std::string(200000, 'k'));
  ::chmod(source.c_str(), 0777);
  const mode_t previousMask = ::umask(027);
  const auto past = fs::last_write_time(source) - std::chrono::hours(48);
  fs::last_write_time(source, past);

  const bool copied = CopyFileTo(source.string(), target.string(), true);
  ::umask(previousMask);
  ASSERT_TRUE(copied);
  EXPECT_EQ(test::ReadTextFile(target), std::string(200000, 'k'));
  EXPECT_EQ(ModeOf(target), 0750u);
  EXPECT_EQ(fs::last_write_time(target), past);
}

TEST_F(FileUtilsTest, CopyFileToFailsForMissingSourceOrFolder) {
  test::WriteTextFile(Root() / "a", "a");
  EXPECT_FALSE(CopyFileTo((Root() / "missing").string(), (Root() / "b").string(), false));
  EXPECT_FALSE(CopyFileTo((Root() / "a").string(), (Root() / "no/such/b").string(), false));
  EXPECT_FALSE(CopyFileTo(Root().string(), (Root() / "b").string(), false));
  EXPECT_FALSE(fs::exists(Root() / "b"));
}

TEST_F(FileUtilsTest, CopyFileToReadOnlyFolderFailsWithoutLeftovers) {
  const fs::path source = Root() / "src" / "file.txt";
  const fs::path folder = Root() / "locked";
  test::WriteTextFile(source, "payload");
  test::WriteTextFile(folder / "existing.txt", "old");
  ::chmod(folder.c_str(), 0555);
  test::OpenForOrdinaryUser(Root(), source);
  test::OpenForOrdinaryUser(Root(), folder / "existing.txt");

  EXPECT_EXIT(
      {
        if (!test::BecomeOrdinaryUser()) ::_exit(3);
        const bool replaced = CopyFileTo(source.string(), (folder / "existing.txt").string(), false);
        const bool created = CopyFileTo(source.string(), (folder / "new.txt").string(), false);
        ::_exit(replaced || created ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"existing.txt"});
  EXPECT_EQ(test::ReadTextFile(folder / "existing.txt"), "old");
}

TEST_F(FileUtilsTest, EnvironmentAndShortPath) {
  SetVariable("KORVEL_TEST_VARIABLE", "value 1");
  EXPECT_EQ(ReadEnvironmentVariable("KORVEL_TEST_VARIABLE"), "value 1");
  SetVariable("KORVEL_TEST_VARIABLE", std::nullopt);
  EXPECT_EQ(ReadEnvironmentVariable("KORVEL_TEST_VARIABLE"), "");
  EXPECT_EQ(GetShortPath(Root().string()), "");
}

}  // namespace
}  // namespace korvel
