/*
 * Replaces a file through ReplaceServedFile and checks content, mode and modification time. The
 * new file must fall in a later whole second than the old one, even when the old one is dated
 * ahead of the clock.
 */
#include "publish/ServedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

class ServedFileTest : public test::HermeticTest {};

TEST_F(ServedFileTest, ReplacementFallsInALaterSecondThanTheReplacedFile) {
  const std::time_t now = std::time(nullptr);
  const struct {
    const char* what;
    std::time_t replacedAt;
  } cases[] = {
      {"replaced this second", now},
      {"replaced file dated ahead of the clock", now + 3600},
      {"replaced long ago", now - 3600},
  };
  for (const auto& c : cases) {
    const fs::path path = Root() / "repo" / "KorvelApps.xml";
    test::WriteTextFile(path, "<old/>");
    // UTIME_OMIT leaves the access time alone; only the modification time is set, on a whole
    // second.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {c.replacedAt, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    ASSERT_TRUE(ReplaceServedFile(path.string(), "<new/>")) << c.what;
    EXPECT_EQ(test::ReadTextFile(path), "<new/>") << c.what;
    const struct stat written = StatOf(path);
    EXPECT_GT(written.st_mtim.tv_sec, c.replacedAt) << c.what;
    // Moved on by the least that tells the two apart, never further than that or the clock.
    EXPECT_LE(written.st_mtim.tv_sec, std::max(c.replacedAt + 1, std::time(nullptr))) << c.what;
    EXPECT_EQ(written.st_mode & 0777, 0644u) << c.what;
    // The folder holds the catalogue alone, so the replacement left no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1)
        << c.what;
  }
}

}  // namespace
}  // namespace korvel
