// --help and --version answer at once on every program: no display, no lock, nothing started,
// and nothing written to the user's folders. Usage errors of the publishing tool are told
// apart from failures by their exit code.
#include <gtest/gtest.h>

#include "BuildSettingsDefaults.h"
#include "E2eFixture.h"

namespace korvel::e2e {
namespace {

class CommandLineTest : public E2eTest {};

TEST_F(CommandLineTest, HelpAndVersionAnswerWithoutStartingAnything) {
  const std::string version = std::string(KORVEL_PROJECT_VERSION) + ".0";
  struct Case {
    const char* program;
    const char* option;
    std::string expectedStart;
  };
  const Case cases[] = {
      {"KorvelUpdater", "--version", "KORVEL Connect " + version + "\n"},
      {"KorvelUpdater", "--help", "Usage: KorvelUpdater"},
      {"FileSwapper", "--version", "FileSwapper (KORVEL Connect) " + version + "\n"},
      {"FileSwapper", "--help", "Usage: FileSwapper TARGET SOURCE"},
      {"KorvelPublish", "--version", "KorvelPublish (KORVEL Connect) " + version + "\n"},
      {"KorvelPublish", "--help", "usage:\n  KorvelPublish add"},
  };
  // A display that does not exist: a program that tried to open a window would fail on it.
  ClientEnvironment["DISPLAY"] = ":997";
  fs::create_directories(Logs());
  const std::set<std::string> before = FolderEntries(Root());
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.program) + " " + test.option);
    auto run = Start(BinaryPath(test.program), {test.option}, "info");
    EXPECT_EQ(run->Wait(std::chrono::seconds(5)), 0) << run->Err();
    EXPECT_EQ(run->Out().rfind(test.expectedStart, 0), 0u) << run->Out();
    EXPECT_EQ(run->Err(), "");
  }
  // No lock file, socket, log, configuration or cache was created anywhere below the home.
  std::set<std::string> after = FolderEntries(Root());
  std::erase_if(after, [](const std::string& entry) { return entry.rfind("logs/", 0) == 0; });
  EXPECT_EQ(after, before);
}

TEST_F(CommandLineTest, ClientUsageNamesTheRunModesAndFlags) {
  auto run = Start(BinaryPath("KorvelUpdater"), {"--help"}, "help");
  ASSERT_EQ(run->Wait(std::chrono::seconds(5)), 0);
  for (const char* part :
       {"-s", "-c", "APPLICATION SERVER FOLDER", "Exit codes: 0", "--KVL_BETA_USER",
        "--DEBUGUPDATER", "--language=", "--json", "--wait[=SECONDS]", "--version=VERSION"}) {
    EXPECT_NE(run->Out().find(part), std::string::npos) << part;
  }
}

TEST_F(CommandLineTest, PublishUsageErrorsExitWithTwoOnStandardError) {
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"add"},
                                                       {"frobnicate", "repo"},
                                                       {"verify", "repo", "extra"},
                                                       {"add", "repo", "--app", "A", "--version"},
                                                       {"add", "repo", "--app", "A"}};
  for (const auto& arguments : cases) {
    auto run = Start(BinaryPath("KorvelPublish"), arguments, "usage");
    EXPECT_EQ(run->Wait(std::chrono::seconds(5)), 2) << testing::PrintToString(arguments);
    EXPECT_EQ(run->Out(), "");
    EXPECT_NE(run->Err().find("usage:"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Root() / "repo")) << "a usage error must not create the repository";
}

TEST_F(CommandLineTest, ArgumentsThatBreakTheRuleGiveAShortUsageAndExitTwo) {
  // A display that does not exist: nothing may try to reach it before the usage error.
  ClientEnvironment["DISPLAY"] = ":997";
  const std::vector<std::vector<std::string>> cases = {
      {"-s", "--KVL_BETA_USER", "--DEFAULT_CHECK_INTERVAL_30_SEC", "flagfolder"},
      {"--helpme"},
      {"DemoApp", "Internal-RC"},
      {"DemoApp", "Internal-RC", "flagfolder", "extra"},
      {"DemoApp", "Internal-RC", "flagfolder", "--jsn"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    auto run = Start(BinaryPath("KorvelUpdater"), arguments, "usage");
    EXPECT_EQ(run->Wait(std::chrono::seconds(10)), 2) << run->Err();
    EXPECT_EQ(run->Out(), "");
    EXPECT_NE(run->Err().find("Usage: KorvelUpdater"), std::string::npos) << run->Err();
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "flagfolder"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "--DEFAULT_CHECK_INTERVAL_30_SEC"));
}

}  // namespace
}  // namespace korvel::e2e
