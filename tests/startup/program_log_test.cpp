// Where each program's log lives, and what attaching it switches on.
#include "startup/ProgramLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/KvlLogging.h"
#include "common/ParametersParser.h"
#include "startup/HiddenSettings.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// The log target and DebugLogging belong to the process, not to the test. TearDown releases the
// target so that later tests do not write into this test's folder, and clears the switch that
// StartProgramLog may have turned on.
class ProgramLogTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    fs::create_directories(Root() / "program" / "Toggles");
    SetRuntimeFlagsFolderForTesting((Root() / "program" / "Toggles").string());
    TParametersParser::ReplaceForTesting({});
  }
  void TearDown() override {
    ReleaseLogTarget();
    DebugLogging.store(false);
    SetRuntimeFlagsFolderForTesting("");
    TParametersParser::ResetForTesting();
  }
};

// Only the path text is computed, so the folders need not exist. A trailing slash on
// XDG_STATE_HOME must not double the separator, and an unusable value falls back to .local/state
// below HOME.
TEST_F(ProgramLogTest, PathFollowsTheStateFolderRules) {
  SetVariable("HOME", "/home/ann");
  struct Case {
    std::optional<std::string> stateHome;
    std::string expected;
  };
  const Case cases[] = {
      {"/var/state/ann", "/var/state/ann/Korvel/Connect/KorvelUpdater.log"},
      {"/var/state/ann/", "/var/state/ann/Korvel/Connect/KorvelUpdater.log"},
      {std::nullopt, "/home/ann/.local/state/Korvel/Connect/KorvelUpdater.log"},
      {"", "/home/ann/.local/state/Korvel/Connect/KorvelUpdater.log"},
      // A relative value is invalid under the base directory rules.
      {"state", "/home/ann/.local/state/Korvel/Connect/KorvelUpdater.log"},
  };
  for (const Case& test : cases) {
    SetVariable("XDG_STATE_HOME", test.stateHome);
    EXPECT_EQ(ProgramLogPath("KorvelUpdater"), test.expected) << test.stateHome.value_or("(unset)");
  }
  SetVariable("XDG_STATE_HOME", std::nullopt);
  // With a relative HOME and no state folder, no absolute base is left to build a path from.
  SetVariable("HOME", "relative");
  EXPECT_EQ(ProgramLogPath("FileSwapper"), "");
}

TEST_F(ProgramLogTest, DebugLinesOnlyWithTheSwitch) {
  SetVariable("XDG_STATE_HOME", (Root() / "state").string());
  const fs::path log = Root() / "state" / "Korvel" / "Connect" / "FileSwapper.log";
  // The space in the second entry shows why logged arguments are quoted: without quotes it would
  // read as two.
  const char* argv[] = {"FileSwapper", "/opt/a b/KorvelUpdater", "/cache/new"};

  StartProgramLog("FileSwapper", 3, argv);
  EXPECT_FALSE(DebugLogging.load());
  LogDebug("hidden debug line");
  LogInfo("visible info line");
  EndProgramLog(0);
  std::string text = test::ReadTextFile(log);
  EXPECT_NE(text.find("FileSwapper 0."), std::string::npos) << text;
  EXPECT_NE(text.find("with: \"/opt/a b/KorvelUpdater\" \"/cache/new\""), std::string::npos)
      << text;
  EXPECT_NE(text.find("visible info line"), std::string::npos);
  EXPECT_EQ(text.find("hidden debug line"), std::string::npos);
  EXPECT_NE(text.find("Ended with exit code 0"), std::string::npos);

  // The marker file beside the program switches debug lines on as well as --DEBUGUPDATER.
  test::WriteTextFile(Root() / "program" / "Toggles" / kDebugUpdater, "");
  // The count of 1 covers just the program name, so the other two entries of argv are ignored and
  // the log says "with no arguments".
  StartProgramLog("FileSwapper", 1, argv);
  EXPECT_TRUE(DebugLogging.load());
  LogDebug("shown debug line");
  EndProgramLog(1);
  text = test::ReadTextFile(log);
  EXPECT_NE(text.find("DEBUG shown debug line"), std::string::npos) << text;
  EXPECT_NE(text.find("with no arguments"), std::string::npos) << text;
}

// A log kept to 1 MiB stays small enough to attach to a support request.
TEST_F(ProgramLogTest, TheProgramLogIsRotatedAtOneMebibyte) {
  constexpr std::uintmax_t kMebibyte = 1024 * 1024;
  SetVariable("XDG_STATE_HOME", (Root() / "state").string());
  const fs::path log = Root() / "state" / "Korvel" / "Connect" / "KorvelUpdater.log";
  const fs::path old = log.string() + ".1";
  const char* argv[] = {"KorvelUpdater"};
  // With its prefix, a logged line is longer than these 1000 characters; the limits below allow up
  // to 2000 bytes for it.
  const std::string filler(1000, 'x');

  StartProgramLog("KorvelUpdater", 1, argv);
  std::uintmax_t written = 0;
  // Stops once the file holds at least 1,048,576 - 2,000 = 1,046,576 bytes. The last line adds
  // less than 2,000, so the file is still below the limit and must not have been rotated.
  while (written < kMebibyte - 2 * filler.size()) {
    LogInfo(filler);
    // The size is read back from disk, so the loop ends only if lines reach the file as they are
    // logged.
    written = fs::file_size(log);
  }
  EXPECT_FALSE(fs::exists(old)) << written;
  // Twenty lines add over 20,000 bytes, far more than the gap of at most 2,000, so the limit is
  // crossed here.
  for (int line = 0; line < 20; ++line) LogInfo(filler);
  EndProgramLog(0);

  ASSERT_TRUE(fs::exists(old));
  // The line that reaches the limit stays in the old file, which therefore ends at or just above 1
  // MiB, by less than two fillers.
  EXPECT_GE(fs::file_size(old), kMebibyte);
  EXPECT_LT(fs::file_size(old), kMebibyte + 2 * filler.size());
  // The new file holds no more than the rest of the twenty lines, hence the bound of 40,000 bytes.
  EXPECT_LT(fs::file_size(log), 20 * 2 * filler.size());
}

}  // namespace
}  // namespace korvel
