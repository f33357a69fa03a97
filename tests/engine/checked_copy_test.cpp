// Saving a file that an update is about to replace: by a second name where the file system
// allows one, by a copy where it does not (an installation on another file system than the
// roll-back folder).
#include "engine/CheckedCopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine_test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class CheckedCopyTest : public test::HermeticTest {};

TEST_F(CheckedCopyTest, TheSavedFileKeepsTheOldBytesWhenLinkingIsRefused) {
  const test::TMemoryFolder installation(Root());
  if (installation.Path().empty()) GTEST_SKIP() << "no second file system in /dev/shm";
  struct Case {
    const char* name;
    fs::path folder;
    bool sameFile;  // whether the saved file is a second name of the installed one
  } cases[] = {
      {"same file system", Root() / "installed", true},
      {"another file system", installation.Path(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.folder);
    const fs::path installed = c.folder / "tool";
    const fs::path saved = Root() / "rollback" / c.name / "tool";
    test::WriteTextFile(installed, std::string(300000, 'o') + "old");
    ASSERT_EQ(::chmod(installed.c_str(), 0750), 0);
    fs::create_directories(saved.parent_path());
    test::WriteTextFile(saved, "left over from an earlier update");

    ASSERT_TRUE(LinkOrCopyFile(installed.string(), saved.string())) << strerror(errno);
    EXPECT_EQ(fs::equivalent(installed, saved), c.sameFile);
    EXPECT_EQ(fs::status(saved).permissions(), fs::status(installed).permissions());

    // The update then renames its new file over the installed one.
    const fs::path incoming = c.folder / "tool.new";
    test::WriteTextFile(incoming, "new");
    fs::rename(incoming, installed);
    EXPECT_EQ(test::ReadTextFile(installed), "new");
    EXPECT_TRUE(test::ReadTextFile(saved) == std::string(300000, 'o') + "old");
  }
}

}  // namespace
}  // namespace korvel
