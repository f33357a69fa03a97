#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/ProcessUtils.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

class ProcessUtilsTest : public test::HermeticTest {};

TEST_F(ProcessUtilsTest, TempFolderIsThePrivateFolderOfTheUser) {
  const std::string folder = GetTempFolder();
  EXPECT_EQ(folder, (Root() / "tmp").string() + "/korvel-" + std::to_string(getuid()) + "/");
  struct stat info {};
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(IsElevationRequired());
  EXPECT_FALSE(IsUacShieldNeeded());
}

TEST(RunAndWait, ArgumentsArriveUnchangedAndTheExitCodeComesBack) {
  // test(1) compares its arguments: blanks, quotes and shell characters must arrive as given.
  const std::string odd = "a b;$(false) 'c'";
  EXPECT_EQ(RunAndWait("/usr/bin/test", {odd, "=", odd}), 0);
  EXPECT_EQ(RunAndWait("/usr/bin/test", {odd, "=", "a"}), 1);
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 7"}), 7);
}

TEST(RunAndWait, AProgramThatCannotStartGivesMinusOne) {
  EXPECT_EQ(RunAndWait("/nonexistent/setup", {}), -1);
  EXPECT_EQ(RunAndWait("", {}), -1);
  // Bare names are not looked up on PATH: only the given path is ever started.
  EXPECT_EQ(RunAndWait("true", {}), -1);
}

TEST(RunAndWait, KeepsTheEventsGoingWhileItWaits) {
  int pumped = 0;
  EXPECT_EQ(RunAndWait("/bin/sleep", {"0.3"}, [&] { ++pumped; }), 0);
  EXPECT_GT(pumped, 0);
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "kill -KILL $$"}, [] {}), 128 + 9);
}

}  // namespace
}  // namespace korvel
