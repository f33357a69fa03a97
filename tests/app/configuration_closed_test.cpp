/*
 * Drives the main window controller through the closing of the configuration dialog, whose two
 * flags separately trigger a reload of the saved settings and a rebuild of the view.
 */
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "app_test_support.h"
#include "config/AppContext.h"

namespace korvel::test {
namespace {

using ConfigurationClosedTest = ControllerTest;

TEST_F(ConfigurationClosedTest, TheWindowReloadsWhatWasSavedAndRebuildsForNewServers) {
  TMainController& controller = Controller();
  // Read after the controller exists, so rebuilds during its creation do not count.
  const int rebuilds = view.RebuildCount;
  AppContext::Configuration().AutoUpdate = false;
  AppContext::Configuration().WriteConfigData();
  // The dialog edits the live object; only the file tells what Save stored.
  AppContext::Configuration().AutoUpdate = true;

  // With both flags false nothing is reloaded: AutoUpdate stays true in memory, and AllowExit
  // therefore stays false.
  controller.ConfigurationClosed(false, false);
  EXPECT_FALSE(controller.AllowExit());
  EXPECT_EQ(view.RebuildCount, rebuilds);

  controller.ConfigurationClosed(true, false);
  EXPECT_FALSE(AppContext::Configuration().AutoUpdate);
  EXPECT_TRUE(controller.AllowExit()) << "without automatic checking a close ends the program";
  EXPECT_EQ(view.RebuildCount, rebuilds);

  controller.ConfigurationClosed(false, true);
  EXPECT_EQ(view.RebuildCount, rebuilds + 1);
}

}  // namespace
}  // namespace korvel::test
