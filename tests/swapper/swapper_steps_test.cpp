/*
 * Checks the steps of replacing a program file: reading the arguments, preparing text, choosing
 * restart parameters and tick length, and the replacement itself. The first steps are tables of
 * plain values. The replacement tests use real files below the fixture's root, with real
 * permission bits, a link and a running child process, and read the target back to see that a
 * refusal left it alone.
 */
#include "swapper/SwapperSteps.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HermeticTest;
using test::ReadTextFile;
using test::WriteTextFile;

TEST(SwapperArguments, SilentOnlyForExactlyLowerCaseS) {
  struct Case {
    std::vector<std::string> arguments;
    bool complete;
    bool silent;
  };
  // Target comes first and source second, and an empty string in either place counts as missing.
  // Only the exact third argument "s" turns silence on; a wrong one does not make the arguments
  // incomplete.
  const Case cases[] = {
      {{}, false, false},
      {{"/opt/k/KorvelUpdater"}, false, false},
      {{"/opt/k/KorvelUpdater", ""}, false, false},
      {{"", "/cache/new.PUT"}, false, false},
      {{"/opt/k/KorvelUpdater", "/cache/new.PUT"}, true, false},
      {{"/opt/k/KorvelUpdater", "/cache/new.PUT", "s"}, true, true},
      {{"/opt/k/KorvelUpdater", "/cache/new.PUT", "S"}, true, false},
      {{"/opt/k/KorvelUpdater", "/cache/new.PUT", "-s"}, true, false},
      {{"/opt/k/KorvelUpdater", "/cache/new.PUT", "s "}, true, false},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments);
    const TSwapperArguments parsed = ParseSwapperArguments(c.arguments);
    EXPECT_EQ(parsed.Complete(), c.complete) << label;
    EXPECT_EQ(parsed.Silent, c.silent) << label;
  }
  // Blanks inside an argument belong to the path; nothing is split again.
  const TSwapperArguments parsed = ParseSwapperArguments({"/a b/Korvel Updater", "/c/new file"});
  EXPECT_EQ(parsed.Target, "/a b/Korvel Updater");
  EXPECT_EQ(parsed.Source, "/c/new file");
}

TEST(SwapperText, DropsOneLeadingCaretAndExpandsEscapes) {
  // Expansion does not know about paths: the backslash and n in C:\new become a line break, giving
  // "C:", a new line and "ew". An unknown escape or a lone backslash at the end stays as written.
  const std::pair<std::string, std::string> cases[] = {
      {"Replacing", "Replacing"},
      {"^Replacing", "Replacing"},
      {"^^twice", "^twice"},
      {"a^b", "a^b"},
      {"one\\ntwo\\tthree", "one\ntwo\tthree"},
      {"C:\\new", "C:\new"},
      {"ends with \\", "ends with \\"},
      {"\\x stays", "\\x stays"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(SwapperText(input), expected) << input;
}

TEST(SwapperRestart, TrayModeTravelsAsDashS) {
  EXPECT_EQ(RestartParameters(true), std::vector<std::string>{"-s"});
  EXPECT_TRUE(RestartParameters(false).empty());
}

class SwapperStepsTest : public HermeticTest {};

TEST_F(SwapperStepsTest, TickComesFromTheEnvironmentWithinBounds) {
  // Values outside 1 to 1000 and text that is not wholly a number give the default of 1000. So 0
  // and -5 are not raised to the lower bound of 1.
  const std::pair<std::optional<std::string>, int> cases[] = {
      {std::nullopt, 1000}, {"50", 50}, {"1", 1}, {"1000", 1000}, {"0", 1000},
      {"-5", 1000},        {"5000", 1000}, {"20ms", 1000}, {"", 1000},
  };
  for (const auto& [value, expected] : cases) {
    SetVariable("KORVEL_SWAPPER_TICK_MS", value);
    EXPECT_EQ(SwapperTickMs(), expected) << value.value_or("(unset)");
  }
}

TEST_F(SwapperStepsTest, ReplacesContentAndKeepsTheTargetsPermissionBits) {
  const fs::path target = Root() / "app" / "KorvelUpdater";
  const fs::path source = Root() / "cache" / "KorvelUpdater0123.PUT";
  WriteTextFile(target, "old client");
  WriteTextFile(source, "new client");
  // The two modes differ on purpose: a result of 0600 would show that the source's bits had come
  // along with its content.
  ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
  ASSERT_EQ(::chmod(source.c_str(), 0600), 0);

  ASSERT_TRUE(TryReplaceFile(target.string(), source.string()));
  EXPECT_EQ(ReadTextFile(target), "new client");
  EXPECT_EQ(ReadTextFile(source), "new client") << "the cached file stays in place";
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  // Nothing but the target is left in its folder (no temporary sibling).
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SwapperStepsTest, FailsWithoutTouchingTheTargetWhenTheCopyCannotBeMade) {
  const fs::path target = Root() / "app" / "KorvelUpdater";
  WriteTextFile(target, "old client");
  ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
  // A regular file in the place of a folder makes every path below it impossible to open or
  // create.
  WriteTextFile(Root() / "blocker", "a file, not a folder");
  struct Case {
    const char* label;
    std::string target;
    std::string source;
  };
  const Case cases[] = {
      {"source missing", target.string(), (Root() / "cache" / "none.PUT").string()},
      {"source is a folder", target.string(), Root().string()},
      {"target folder is a file", (Root() / "blocker" / "KorvelUpdater").string(), target.string()},
      {"empty target", "", target.string()},
  };
  // The same file is the target of the first two rows and the source of the last two, so one read
  // after the loop covers all four.
  for (const Case& c : cases) EXPECT_FALSE(TryReplaceFile(c.target, c.source)) << c.label;
  EXPECT_EQ(ReadTextFile(target), "old client");
}

TEST_F(SwapperStepsTest, ReplacesOnlyAnInstalledProgramAndKnowsTheFileItWrote) {
  const fs::path source = Root() / "cache" / "KorvelUpdater0123.PUT";
  const fs::path program = Root() / "app" / "program";
  const fs::path data = Root() / "app" / "korvelupdater";
  const fs::path link = Root() / "app" / "link";
  const fs::path missing = Root() / "app" / "missing";
  WriteTextFile(source, "new client");
  WriteTextFile(program, "old client");
  WriteTextFile(data, "a data file named like the client");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(data.c_str(), 0644), 0);
  // The link leads to an executable program, so its refusal comes from being a link and not from
  // missing permission bits.
  fs::create_symlink(program, link);
  const std::pair<fs::path, const char*> refused[] = {
      {data, "not executable"}, {link, "a link, even to a program"}, {missing, "not there"}};
  for (const auto& [target, label] : refused) {
    EXPECT_FALSE(TryReplaceFile(target.string(), source.string())) << label;
  }
  EXPECT_EQ(ReadTextFile(data), "a data file named like the client");
  EXPECT_EQ(ReadTextFile(program), "old client");
  EXPECT_FALSE(fs::exists(missing)) << "nothing is created where no program was";

  TWrittenFile written;
  ASSERT_TRUE(TryReplaceFile(program.string(), source.string(), &written));
  EXPECT_TRUE(IsStillWrittenFile(program.string(), written));
  // Somebody puts another executable in its place before it is started.
  const fs::path other = Root() / "app" / "other";
  WriteTextFile(other, "other program");
  ASSERT_EQ(::chmod(other.c_str(), 0755), 0);
  // The rename puts a different executable file under the same name, so neither the path nor the
  // mode could tell the two apart.
  fs::rename(other, program);
  EXPECT_FALSE(IsStillWrittenFile(program.string(), written));
}

TEST_F(SwapperStepsTest, RefusesWhileTheTargetProgramRuns) {
  const fs::path target = Root() / "app" / "sleeper";
  const fs::path source = Root() / "new";
  // copy_file does not create missing folders. The copy gets its own name so that the child can be
  // recognised below, and so that the system's own program is not the target.
  fs::create_directories(target.parent_path());
  fs::copy_file("/bin/sleep", target);
  WriteTextFile(source, "new program");

  pid_t pid = 0;
  std::string program = target.string();
  std::string seconds = "30";
  // posix_spawn takes pointers to writable characters, hence the two strings instead of literals;
  // they must outlive the call.
  char* argv[] = {program.data(), seconds.data(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Until the child has executed the program, /proc shows the test binary instead.
  int polls = 0;
  // The kernel ends comm with a line break. At one millisecond a turn the limit allows at least
  // ten seconds, well inside the child's sleep of 30.
  while (ReadTextFile("/proc/" + std::to_string(pid) + "/comm") != "sleeper\n" && ++polls < 10000) {
    ::usleep(1000);
  }
  ASSERT_LT(polls, 10000) << "the child never ran the target program";

  // Both results are taken while the child lives but judged after it has been killed and reaped,
  // so a failed check cannot leave it running.
  const bool whileRunning = TryReplaceFile(target.string(), source.string());
  const std::string contentWhileRunning = ReadTextFile(target);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  EXPECT_FALSE(whileRunning);
  EXPECT_EQ(contentWhileRunning, ReadTextFile("/bin/sleep"));
  // The same call now succeeds, which ties the earlier refusal to the running program and not to
  // the files.
  EXPECT_TRUE(TryReplaceFile(target.string(), source.string()));
  EXPECT_EQ(ReadTextFile(target), "new program");
}

}  // namespace
}  // namespace korvel
