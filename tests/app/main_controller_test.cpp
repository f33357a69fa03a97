// Run modes, hand-over, close protocol and show/hide of the main window controller.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/TApplicationOperations.h"
#include "app/TRefreshCycle.h"
#include "app_test_support.h"
#include "catalogue/TKorvelApplications.h"
#include "common/MessageTexts.h"
#include "config/AppContext.h"
#include "platform/KnownFolders.h"
#include "platform/LogonStart.h"

namespace korvel::test {
namespace {

// Adds nothing to ControllerTest and only gives these tests a suite name of their own.
class MainControllerTest : public ControllerTest {};

TEST_F(MainControllerTest, CreationSetsCaptionIntervalAndAllowExitFromConfiguration) {
  TMainController& controller = Controller();
  // rfind starting at position 0 can only match at the very beginning, so this tests the prefix
  // and leaves the rest of the caption open.
  EXPECT_EQ(view.Caption.rfind("KORVEL Connect - ", 0), 0u) << view.Caption;
  EXPECT_EQ(view.Caption, controller.Caption());
  EXPECT_EQ(timer.Interval(), kDefaultRefreshInterval);
  EXPECT_FALSE(timer.IsRunning());
  // A fresh configuration checks automatically, so closing only hides.
  EXPECT_TRUE(AppContext::Configuration().AutoUpdate);
  EXPECT_FALSE(controller.AllowExit());
  EXPECT_TRUE(controller.DownloadOneFileTaskController());
  // Both sides must be the same object: the server manager works with the controller's task
  // controller and not with one of its own.
  EXPECT_EQ(controller.KorvelServerManager().DownloadManyFilesTaskController,
            controller.DownloadManyFilesTaskController());
}

TEST_F(MainControllerTest, ClosingWithAutomaticCheckingHidesToTrayAndKeepsTheTimer) {
  SetFlag("AUTOREFRESH_OFF");
  TMainController& controller = Controller();
  controller.GoMode(runBasic);
  EXPECT_TRUE(view.Visible);
  EXPECT_TRUE(view.TrayVisible);
  EXPECT_EQ(controller.AppRunMode(), runBasic);

  // CloseQuery agrees, yet Close returns false. With AllowExit false a close only hides the window
  // and switches to runSilent, so the program goes on in the tray.
  EXPECT_TRUE(controller.CloseQuery());
  EXPECT_FALSE(controller.Close());
  EXPECT_FALSE(view.Visible);
  EXPECT_EQ(controller.AppRunMode(), runSilent);
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.Interval(), kDefaultRefreshInterval);
  EXPECT_FALSE(view.QuitCode.has_value());
  // Hiding is not closing: results of running work are still handled in full.
  EXPECT_FALSE(controller.ClosingApplication());

  controller.ShowMainWindow();
  EXPECT_TRUE(view.Visible);
  EXPECT_EQ(controller.AppRunMode(), runBasic);
  // Showing the window reverses the close: the mode is runBasic again and the timer that ran while
  // it was hidden stops.
  EXPECT_FALSE(timer.IsRunning());
}

TEST_F(MainControllerTest, SilentModeStartsHiddenWithTheTimerRunning) {
  SetFlag("AUTOREFRESH_OFF");
  TMainController& controller = Controller();
  controller.GoMode(runSilent);
  EXPECT_FALSE(view.Visible);
  EXPECT_TRUE(view.TrayVisible);
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(controller.AppRunMode(), runSilent);
  EXPECT_FALSE(controller.AllowExit());
  EXPECT_FALSE(view.QuitCode.has_value());
  EXPECT_FALSE(controller.ClosingApplication());
}

TEST_F(MainControllerTest, ClosingWhenExitIsAllowedEndsTheProgram) {
  // Has to be set before the controller is created, because creation derives AllowExit from the
  // configuration.
  AppContext::Configuration().AutoUpdate = false;
  TMainController& controller = Controller();
  EXPECT_TRUE(controller.AllowExit());
  EXPECT_TRUE(controller.CloseQuery());
  EXPECT_TRUE(controller.Close());

  controller.CloseAndTerminate();
  ASSERT_TRUE(view.QuitCode.has_value());
  EXPECT_EQ(*view.QuitCode, 0);
  EXPECT_EQ(controller.ExitCode(), 0);
}

TEST_F(MainControllerTest, ShuttingDownEndsEvenWhenExitIsNotAllowed) {
  TMainController& controller = Controller();
  // A fresh configuration leaves AllowExit false, so without this call Close would hide the window
  // and return false.
  controller.SetShuttingDown();
  controller.CloseQuery();
  EXPECT_TRUE(controller.Close());
}

TEST_F(MainControllerTest, ClearCacheModeDeletesTheCacheAndEnds) {
  const std::string cache = GetKorvelCacheDir();
  WriteTextFile(std::filesystem::path(cache) / "app" / "file.PUT", "x");
  TMainController& controller = Controller();
  // This mode does its work and ends within the call, so the quit code is already there on return.
  controller.GoMode(runClearCache);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(cache) / "app"));
  ASSERT_TRUE(view.QuitCode.has_value());
  EXPECT_EQ(*view.QuitCode, 0);
}

TEST_F(MainControllerTest, ClearCacheFolderTakesTheFolderPartOfThePath) {
  TMainController& controller = Controller();
  const auto folder = Root() / "cache";
  WriteTextFile(folder / "sub" / "a.PUT", "a");
  WriteTextFile(folder / "b.PUT", "b");
  // A path without a trailing separator names a file: its folder is emptied.
  controller.ClearCacheFolder((folder / "b.PUT").string());
  EXPECT_FALSE(std::filesystem::exists(folder / "sub"));
  EXPECT_FALSE(std::filesystem::exists(folder / "b.PUT"));
  // Only the contents go; the folder itself has to remain.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A missing folder is left alone without an error.
  controller.ClearCacheFolder((Root() / "missing/").string());
  EXPECT_FALSE(std::filesystem::exists(Root() / "missing"));
}

TEST_F(MainControllerTest, HandOverChecksTheModeValue) {
  SetFlag("AUTOREFRESH_OFF");
  TMainController& controller = Controller();
  controller.GoMode(runSilent);

  // While the running copy still starts up, a request only brings its window forward.
  controller.HandOver(2, false);
  EXPECT_EQ(view.ShowCount, 1);
  EXPECT_EQ(controller.AppRunMode(), runSilent);
  EXPECT_FALSE(view.QuitCode.has_value());

  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{4}, std::int64_t{1000}}) {
    try {
      controller.HandOver(bad, true);
      // Reached only when HandOver did not throw; without it a missing error would pass unnoticed.
      ADD_FAILURE() << "no error for " << bad;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), MessageTexts().InvalidParameterReceived);
    }
    // A refused value must leave the running mode untouched.
    EXPECT_EQ(controller.AppRunMode(), runSilent);
  }

  // With the startup complete the value takes effect, and 0 selects runBasic.
  controller.HandOver(0, true);
  EXPECT_EQ(controller.AppRunMode(), runBasic);
  EXPECT_TRUE(view.Visible);
}

TEST_F(MainControllerTest, ClearCacheModeIgnoresHandOvers) {
  TMainController& controller = Controller();
  controller.GoMode(runClearCache);
  for (const bool startupComplete : {false, true}) {
    // Includes 9, well above the 4 that is refused with an error in silent mode. In this mode a
    // hand-over is ignored whatever its value.
    for (const std::int64_t value : {0, 1, 3, 9}) {
      EXPECT_NO_THROW(controller.HandOver(value, startupComplete)) << value;
    }
  }
  EXPECT_EQ(controller.AppRunMode(), runClearCache);
  EXPECT_EQ(view.ShowCount, 0);
  EXPECT_FALSE(view.TrayVisible);
}

TEST_F(MainControllerTest, OnlyTheInteractiveModesWriteOrRemoveTheLogonStart) {
  SetFlag("AUTOREFRESH_OFF");
  const std::filesystem::path entry = AutostartEntryPath(ExecutablePath());
  TMainController& controller = Controller();
  TConfiguration& configuration = AppContext::Configuration();
  EXPECT_FALSE(std::filesystem::exists(entry)) << "creating the controller wrote it";

  controller.GoMode(runBasic);
  EXPECT_TRUE(IsRunAtLogonEnabled(ExecutablePath()));
  configuration.AutoUpdate = false;
  // GoMode brings the entry in line with AutoUpdate as it stands at the call. A changed setting
  // therefore takes effect with the next call: false removes the entry, true writes it back.
  controller.GoMode(runSilent);
  EXPECT_FALSE(std::filesystem::exists(entry));
  configuration.AutoUpdate = true;
  controller.GoMode(runSilent);
  EXPECT_TRUE(IsRunAtLogonEnabled(ExecutablePath()));

  // Clearing the cache, from any build folder, leaves whatever entry there is as it is.
  const std::string other = "[Desktop Entry]\nType=Application\nExec=/opt/other/KorvelUpdater -s\n";
  // The text names another program, so a rewrite by runClearCache would show as a difference and a
  // removal as missing content.
  WriteTextFile(entry, other);
  controller.GoMode(runClearCache);
  EXPECT_EQ(ReadTextFile(entry), other);
}

TEST_F(MainControllerTest, UnknownModeIsAnError) {
  TMainController& controller = Controller();
  try {
    // The cast produces a value that none of the modes has, which has to end in an error and not
    // in some default mode.
    controller.GoMode(static_cast<TRunMode>(7));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Unknown parameter type.");
  }
}

}  // namespace
}  // namespace korvel::test
