#include "transfer/PartFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "transfer/DownloadWorkerFixture.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::MakeOld;
using test::WriteTextFile;

TEST(PartFileName, OnlyOurExactPattern) {
  const std::pair<const char*, bool> cases[] = {
      {".korvel-0123456789abcdef.part", true},  {".korvel-0123456789ABCDEF.part", false},
      {".korvel-0123456789abcde.part", false},  {".korvel-0123456789abcdef.part.bak", false},
      {"korvel-0123456789abcdef.part", false},  {".korvel-0123456789abcdeg.part", false},
      {"file.part", false},                     {"", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(IsPartFileName(name), expected) << name;
}

class PartFilesTest : public test::HermeticTest {
 protected:
  fs::path Folder() const { return Root() / "cache"; }
  fs::path Part(const char* digits) const { return Folder() / (std::string(".korvel-") + digits + ".part"); }
};

TEST_F(PartFilesTest, RemovesOnlyStaleUnlockedPartFilesOfOurs) {
  fs::create_directories(Folder());
  const fs::path stale = Part("000000000000000a");
  const fs::path locked = Part("000000000000000b");
  const fs::path fresh = Part("000000000000000c");
  const fs::path otherName = Folder() / ".korvel-000000000000000d.part.keep";
  const fs::path kept = Folder() / "kept.txt";
  const fs::path link = Part("000000000000000e");
  const fs::path folder = Part("000000000000000f");
  for (const fs::path& file : {stale, locked, fresh, otherName, kept}) WriteTextFile(file, "x");
  fs::create_symlink(kept, link);
  fs::create_directories(folder);
  for (const fs::path& path : {stale, locked, otherName, kept, link, folder}) MakeOld(path);
  // Another live transfer holds its part file's lock (a lock of another open file counts as
  // another holder, in this process too).
  const int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  EXPECT_EQ(RemoveStalePartFiles(Folder().string()), 1);
  EXPECT_FALSE(fs::exists(stale));
  for (const fs::path& path : {locked, fresh, otherName, kept}) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(link)) << "a link is neither followed nor removed";
  EXPECT_TRUE(fs::is_directory(folder));

  ::close(holder);
  EXPECT_EQ(RemoveStalePartFiles(Folder().string()), 1);
  EXPECT_FALSE(fs::exists(locked)) << "once its transfer has ended, the file is stale";
  EXPECT_EQ(RemoveStalePartFiles((Root() / "absent").string()), 0);
}

TEST_F(PartFilesTest, ACreatedPartFileIsLockedUntilClosed) {
  fs::create_directories(Folder());
  std::string path;
  const int fd = CreatePartFile((Folder() / "KorvelApps.xml").string(), path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fs::path(path).parent_path(), Folder());
  EXPECT_TRUE(IsPartFileName(fs::path(path).filename().string())) << path;
  MakeOld(path);
  EXPECT_EQ(RemoveStalePartFiles(Folder().string()), 0);
  EXPECT_TRUE(fs::exists(path));
  ::close(fd);
  EXPECT_EQ(RemoveStalePartFiles(Folder().string()), 1);
}

}  // namespace
}  // namespace korvel
