/*
 * Checks how hidden flags are answered from two sources, the command line and marker files in a
 * Toggles folder, and which of them wins. Most queries look at both sources anew, while
 * InitRuntimeFlags keeps a copy of two user flags for the rest of the run. Debug traces depend on
 * a separate marker file, whose place follows the runtime and configuration folders. The
 * arguments, the folder and the kept flags are state of the whole process, so the fixture sets
 * them up and resets them around each test.
 */
#include "startup/HiddenSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <sys/stat.h>

#include "common/MessageDialogs.h"
#include "common/ParametersParser.h"
#include "common/TRecordingPresenter.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class HiddenSettingsTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    m_toggles = Root() / "program" / "Toggles";
    fs::create_directories(m_toggles);
    SetRuntimeFlagsFolderForTesting(m_toggles.string());
    TParametersParser::ReplaceForTesting({});
    // Flags kept by an earlier InitRuntimeFlags would otherwise outlive the test that set them.
    ResetStartFlagsForTesting();
  }
  void TearDown() override {
    SetRuntimeFlagsFolderForTesting("");
    TParametersParser::ResetForTesting();
    ResetStartFlagsForTesting();
    InstallMessagePresenter(nullptr);
  }
  void Touch(const fs::path& path) { test::WriteTextFile(path, ""); }

  fs::path m_toggles;
};

// An argument naming the flag decides in any letter case: "=0" and "=off" turn it off even with a
// marker present, and "=whatever" turns it on. An argument for another flag leaves the decision to
// the marker.
TEST_F(HiddenSettingsTest, CommandLineDecidesBeforeMarkerFile) {
  struct Case { std::vector<std::string> args; bool marker; bool expected; };
  const Case cases[] = {
      {{}, false, false},
      {{}, true, true},
      {{"--AUTOREFRESH_OFF"}, false, true},
      {{"--autorefresh_off"}, false, true},
      {{"--AUTOREFRESH_OFF=0"}, true, false},
      {{"--AUTOREFRESH_OFF=off"}, true, false},
      {{"--AUTOREFRESH_OFF=whatever"}, false, true},
      {{"--AUTOREFRESH_OFF="}, false, true},
      {{"--OTHER_FLAG=0"}, true, true},
  };
  for (const Case& c : cases) {
    TParametersParser::ReplaceForTesting(c.args);
    // All cases share one folder, so a marker left by the previous case has to be removed.
    if (c.marker) {
      Touch(m_toggles / kAutoRefreshOff);
    } else {
      fs::remove(m_toggles / kAutoRefreshOff);
    }
    EXPECT_EQ(IsRuntimeFlagSet(kAutoRefreshOff), c.expected)
        << (c.args.empty() ? "(no argument)" : c.args[0]) << " marker=" << c.marker;
  }
}

TEST_F(HiddenSettingsTest, MarkerNameMustMatchExactly) {
  Touch(m_toggles / "autorefresh_off");
  Touch(m_toggles / "AUTOREFRESH_OFF.txt");
  // A folder bearing the flag's name is no marker.
  fs::create_directory(m_toggles / kKvlBetaUser);
  EXPECT_FALSE(IsRuntimeFlagSet(kAutoRefreshOff));
  EXPECT_FALSE(IsRuntimeFlagSet(kKvlBetaUser));
  // This file does exist at Toggles/../SECRET, so the query would succeed if the name were simply
  // appended to the folder.
  Touch(Root() / "program" / "SECRET");
  EXPECT_FALSE(IsRuntimeFlagSet("../SECRET"));
}

TEST_F(HiddenSettingsTest, AnsweredAnewOnEveryCall) {
  EXPECT_FALSE(IsRuntimeFlagSet(kDefaultCheckInterval30Sec));
  Touch(m_toggles / kDefaultCheckInterval30Sec);
  EXPECT_TRUE(IsRuntimeFlagSet(kDefaultCheckInterval30Sec));
  fs::remove(m_toggles / kDefaultCheckInterval30Sec);
  EXPECT_FALSE(IsRuntimeFlagSet(kDefaultCheckInterval30Sec));
}

TEST_F(HiddenSettingsTest, StartTimeFlagsAreKeptForTheRun) {
  TParametersParser::ReplaceForTesting({"--KVL_INTERNALUSER"});
  Touch(m_toggles / kKvlBetaUser);
  InitRuntimeFlags();

  // Both sources now say the opposite of what InitRuntimeFlags saw. The kept answers stay true,
  // while IsRuntimeFlagSet follows the change.
  TParametersParser::ReplaceForTesting({"--KVL_INTERNALUSER=no"});
  fs::remove(m_toggles / kKvlBetaUser);
  EXPECT_TRUE(InternalUserAtStart());
  EXPECT_TRUE(BetaUserAtStart());
  EXPECT_FALSE(IsRuntimeFlagSet(kKvlInternalUser));
  EXPECT_FALSE(IsRuntimeFlagSet(kKvlBetaUser));
}

TEST_F(HiddenSettingsTest, MarkerFolderIsBesideTheProgram) {
  SetRuntimeFlagsFolderForTesting("");
  // On Linux this link leads to the running test binary, so the expected folder is right wherever
  // the build put it.
  const fs::path program = fs::canonical("/proc/self/exe");
  EXPECT_EQ(RuntimeFlagsFolder(), program.parent_path().string() + "/Toggles/");
}

// Mode 0700 lets the runtime folder hold the marker; with 0755, or with no runtime folder set, the
// path falls back to the configuration folder, which XDG_CONFIG_HOME can move.
TEST_F(HiddenSettingsTest, DebugMarkerOnlyInAPrivateRuntimeFolder) {
  const fs::path runtime = Root() / "run";
  ::chmod(runtime.c_str(), 0700);
  EXPECT_EQ(DebugMarkerPath(), (runtime / "korvel-debugupdater").string());

  ::chmod(runtime.c_str(), 0755);
  const std::string fallback = (Root() / "home" / ".config" / "Korvel" / "debugupdater").string();
  EXPECT_EQ(DebugMarkerPath(), fallback);

  SetVariable("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(DebugMarkerPath(), fallback);
  SetVariable("XDG_CONFIG_HOME", (Root() / "cfg").string());
  EXPECT_EQ(DebugMarkerPath(), (Root() / "cfg" / "Korvel" / "debugupdater").string());
}

TEST_F(HiddenSettingsTest, TraceShownOnlyWhileMarkerExists) {
  auto presenter = std::make_shared<TRecordingPresenter>();
  InstallMessagePresenter(presenter);

  DebugTrace("WMQueryEndSession");
  EXPECT_EQ(presenter->Count(), 0u);

  Touch(DebugMarkerPath());
  // The marker is looked up on each call, so of the three traces only this one, sent while the
  // file exists, becomes a box.
  DebugTraceFmt("FormClose: IsShuttingDown=%d; AllowExit=%d; Action=%d", 1, 0, 2);
  fs::remove(DebugMarkerPath());
  DebugTrace("WMEndSession");

  const auto boxes = presenter->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "FormClose: IsShuttingDown=1; AllowExit=0; Action=2");
  EXPECT_EQ(boxes[0].Caption, "Debug");
  // The mask strips the button bits, leaving only the icon to compare.
  EXPECT_EQ(boxes[0].Style & MB_ICONMASK, MB_ICONASTERISK);
}

}  // namespace
}  // namespace korvel
