/*
 * Runs the main window with a real controller, timer and dispatcher and checks how they act on
 * each other: showing and hiding, closing, the program menu, the application frames, the status
 * line and the saved layout. Controller() creates the controller on first use and links it to the
 * window, so a test sets its configuration and environment before that call. Steps that talk to a
 * server finish in the event loop, and the tests wait there until the manager is back in standby.
 */
#include "ui/TfrmMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/InstallRegistration.h"
#include "app/TMainController.h"
#include "catalogue/TKorvelApplication.h"
#include "catalogue/TKorvelApplications.h"
#include "support/PublishedRepository.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/applications/TKvlAppFrame.h"
#include "ui/tray/TTrayIcon.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

class TfrmMainTest : public test::UiTest {
 protected:
  // The window is detached before its controller is destroyed, so it is not left with a dangling
  // pointer.
  void TearDown() override {
    if (controller) {
      window.SetController(nullptr);
      controller.reset();
    }
    window.hide();
    test::UiTest::TearDown();
  }
  // Created on demand, so a test can prepare settings first, and can get a second controller on
  // the same window after resetting the first.
  TMainController& Controller() {
    if (!controller) {
      controller = std::make_unique<TMainController>(window, timer, dispatcher);
      window.SetController(controller.get());
    }
    return *controller;
  }

  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  // Declared last and therefore destroyed first, before the window, timer and dispatcher it was
  // built on.
  std::unique_ptr<TMainController> controller;
};

TEST_F(TfrmMainTest, ShellHasTheToolBarActionsAndBothTabs) {
  Controller();
  // The test program carries no version, so the caption ends in the absent version.
  EXPECT_EQ(window.windowTitle().toStdString(), "KORVEL Connect - 0.0.0.0");
  EXPECT_GE(window.minimumWidth(), 1050);
  EXPECT_GE(window.minimumHeight(), 700);
  EXPECT_EQ(window.actRefresh->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(window.actConfiguration->shortcut(), QKeySequence(Qt::Key_F10));
  // An ASSERT, because the tab texts read next need both tabs to exist.
  ASSERT_EQ(window.pcMain->count(), 2);
  EXPECT_EQ(window.pcMain->tabText(0), QStringLiteral("&News"));
  EXPECT_EQ(window.pcMain->tabText(1), QStringLiteral("Applications"));
  EXPECT_EQ(window.pcMain->currentWidget(), window.tsNews);
  EXPECT_FALSE(window.isVisible()) << "created hidden";
}

TEST_F(TfrmMainTest, ShowAndHideGoThroughTheController) {
  TMainController& c = Controller();
  c.GoMode(runBasic);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.TrayIconWanted());
  // The refresh timer belongs to the hidden state: it is stopped while the window is shown, starts
  // on hiding and stops again on showing.
  EXPECT_FALSE(timer.IsRunning());

  c.HideToTray();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(c.AppRunMode(), runSilent);
  EXPECT_TRUE(timer.IsRunning());

  c.ShowMainWindow();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(c.AppRunMode(), runBasic);
  EXPECT_FALSE(timer.IsRunning());
  // The text after << is evaluated only when the check fails, that is when there is at least one
  // box, so front() has an element.
  EXPECT_TRUE(presenter->Boxes().empty()) << presenter->Boxes().front().Text;
}

TEST_F(TfrmMainTest, ClosingWhileAutomaticCheckingIsOnOnlyHides) {
  AppContext::Configuration().AutoUpdate = true;
  TMainController& c = Controller();
  // Automatic checking has to go on in the background, so the controller refuses the exit and
  // closing becomes hiding.
  ASSERT_FALSE(c.AllowExit());
  // Replaces the question to the desktop, so the result does not depend on whether the machine has
  // a notification area.
  window.Tray->TrayAvailable = [] { return true; };
  c.GoMode(runBasic);
  ASSERT_TRUE(window.isVisible());
  // QWidget::close() returns false when the close event is ignored, although the window is hidden
  // afterwards.
  EXPECT_FALSE(window.close()) << "the close is turned into hiding";
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(c.AppRunMode(), runSilent);
  EXPECT_FALSE(c.Terminated());
}

TEST_F(TfrmMainTest, WithoutANotificationAreaClosingEndsTheProgramEvenWithAutomaticChecking) {
  AppContext::Configuration().AutoUpdate = true;
  TMainController& c = Controller();
  ASSERT_FALSE(c.AllowExit());
  window.Tray->TrayAvailable = [] { return false; };
  c.GoMode(runBasic);
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(c.Terminated()) << "a hidden window without a tray icon could never come back";
}

TEST_F(TfrmMainTest, TheWindowMenuChecksConfiguresAndQuits) {
  AppContext::Configuration().AutoUpdate = true;
  TMainController& c = Controller();
  window.Tray->TrayAvailable = [] { return true; };
  c.GoMode(runBasic);

  std::vector<QAction*> entries;
  // Separators are left out to compare the order of the real entries. The index used further down
  // counts them: check, configure, separator, exit.
  for (QAction* action : window.mnuProgram->actions()) {
    if (!action->isSeparator()) entries.push_back(action);
  }
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], window.actCheckForUpdates);
  EXPECT_EQ(entries[1], window.actConfiguration);
  EXPECT_EQ(entries[2], window.actExit);
  EXPECT_TRUE(window.mnuProgram->actions()[2]->isSeparator()) << "Exit stands apart";
  EXPECT_EQ(window.actExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

  // The update server of the test environment does not answer: checking says so, as the
  // Refresh button does.
  ASSERT_TRUE(window.actCheckForUpdates->isEnabled());
  window.actCheckForUpdates->trigger();
  // The state changes within trigger(). Without that, the wait below could succeed at once on the
  // standby from before the check.
  EXPECT_EQ(c.KorvelServerManager().RunState(), rsDownloading);
  ASSERT_TRUE(
      test::ProcessEventsUntil([&c] { return c.KorvelServerManager().RunState() == rsStandby; }));
  EXPECT_FALSE(window.lbServerStatus->isHidden());
  EXPECT_NE(window.lbServerStatus->text().toStdString().find("could not be reached"),
            std::string::npos);

  // Ctrl+W and Esc close the window as its title bar button does: to the tray.
  for (const auto& [key, modifier] : {std::pair{Qt::Key_W, Qt::ControlModifier},
                                      std::pair{Qt::Key_Escape, Qt::NoModifier}}) {
    // The key of the previous round has hidden the window, so it is shown and activated again;
    // keyboard shortcuts need an active window.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, key, modifier);
    EXPECT_FALSE(window.isVisible()) << key;
    EXPECT_FALSE(c.Terminated()) << key;
  }

  // Ctrl+Q ends the program even though closing would only hide the window.
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(c.Terminated());
}

TEST_F(TfrmMainTest, ClosingWithExitAllowedEndsTheProgram) {
  // The opposite of the two tests with automatic checking: nothing has to stay behind, so close()
  // is accepted.
  AppContext::Configuration().AutoUpdate = false;
  TMainController& c = Controller();
  ASSERT_TRUE(c.AllowExit());
  c.GoMode(runBasic);
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(TfrmMainTest, FramesAreRebuiltPerApplication) {
  Controller();
  TKorvelApplication draw;
  draw.Name = "Korvel Draw";
  TKorvelApplication connect;
  connect.Name = "KORVEL Connect";
  // The frames come back in the order of the applications passed in, and each application is
  // linked to its frame. The second argument is the number shown in the tab caption.
  std::vector<TAppFrame*> frames = window.RebuildApplicationFrames({&connect, &draw}, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->AppName(), "KORVEL Connect");
  EXPECT_EQ(frames[1]->AppName(), "Korvel Draw");
  EXPECT_EQ(connect.AppFrame, frames[0]);
  EXPECT_EQ(draw.AppFrame, frames[1]);
  EXPECT_EQ(window.pcMain->tabText(1), QStringLiteral("Applications (2)"));
  // The object name follows the position in the list: "Korvel Draw" is Frame_1 here and Frame_0
  // after the rebuild without the other application. A dynamic_cast gets from the frame interface
  // to the widget.
  EXPECT_EQ(dynamic_cast<QWidget*>(frames[1])->objectName(), QStringLiteral("Frame_1"));

  frames = window.RebuildApplicationFrames({&draw}, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(window.pcMain->tabText(1), QStringLiteral("Applications (1)"));
  EXPECT_EQ(dynamic_cast<QWidget*>(frames[0])->objectName(), QStringLiteral("Frame_0"))
      << "the old frames are gone from the list";
}

TEST_F(TfrmMainTest, RefreshButtonAndApplicationsTabFollowTheDownloadState) {
  Controller();
  // One call governs both actions and the applications tab, so no refresh can be started while
  // another one is under way.
  window.SetRefreshEnabled(false);
  EXPECT_FALSE(window.actRefresh->isEnabled());
  EXPECT_FALSE(window.actCheckForUpdates->isEnabled());
  EXPECT_FALSE(window.tsApplications->isEnabled());
  window.SetRefreshEnabled(true);
  EXPECT_TRUE(window.actRefresh->isEnabled());
  EXPECT_TRUE(window.actCheckForUpdates->isEnabled());
  EXPECT_TRUE(window.tsApplications->isEnabled());
}

TEST_F(TfrmMainTest, AnUnreachableServerLeavesTheInstalledApplicationListedUnderTheStatusLine) {
  test::PublishedRepository repository(Root() / "published");
  repository.Publish("Beam Designer", "2.0.0.0", {{"beam", "#!/bin/sh\n"}}, {"--process", "beam"});
  repository.PublishFeed();
  // The beta channel, which lists more than the client itself, is the same catalogue.
  std::filesystem::create_directory_symlink(".", repository.Repository() / "Beta");
  repository.Serve();
  // Read after Serve(), when the address to reach the repository is settled.
  const std::string address = repository.BaseUrl();
  // The variables and the start argument are set before the first Controller() call, so that the
  // controller starts out with them.
  SetVariable("KORVEL_DEFAULT_SERVER_URL", address);
  SetVariable("KORVEL_SITE_URL", address);
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  TParametersParser::ReplaceForTesting({"--KVL_BETA_USER"});
  ResetStartFlagsForTesting();
  // Installed by the client earlier: a script, known by its record alone.
  const std::filesystem::path folder = Root() / "opt" / "beam";
  test::WriteTextFile(folder / "beam", "#!/bin/sh\n");

  // Reads the member at the time of the call, so it also works for the second controller created
  // further down.
  auto standby = [this] { return controller->KorvelServerManager().RunState() == rsStandby; };
  // Searches again on each call, since a refresh can replace the frames, and passes over hidden
  // ones.
  auto beamFrame = [this]() -> TKvlAppFrame* {
    for (auto* frame : window.findChildren<TKvlAppFrame*>()) {
      if (frame->AppName() == "Beam Designer" && !frame->isHidden()) return frame;
    }
    return nullptr;
  };
  // The first check runs with the server up. It supplies the good catalogue that the rest of the
  // test falls back on.
  Controller().GoMode(runBasic);
  ASSERT_TRUE(test::ProcessEventsUntil(standby));
  TKorvelApplication* beam = controller->AppsManager()->GetApplicationByName("Beam Designer");
  ASSERT_NE(beam, nullptr);
  ASSERT_TRUE(RecordInstalledApplication(*beam, folder.string(), "1.0.0.0", TRecordStore::User));
  EXPECT_TRUE(window.lbServerStatus->isHidden());

  repository.Stop();
  window.actRefresh->trigger();
  ASSERT_TRUE(test::ProcessEventsUntil(standby));
  ASSERT_NE(beamFrame(), nullptr) << "the last good catalogue stays listed";
  EXPECT_EQ(beamFrame()->InstalledAppVersion(), "1.0.0.0");
  EXPECT_EQ(window.pcMain->tabText(1), QStringLiteral("Applications (1)"));
  EXPECT_FALSE(window.lbServerStatus->isHidden());
  const std::string status = window.lbServerStatus->text().toStdString();
  // The status line names the full address of the file that failed, followed by the reason in
  // brackets. The reason's wording is left open.
  EXPECT_NE(status.find("could not be reached: " + address + "KorvelApps.xml ("), std::string::npos)
      << status;
  EXPECT_NE(status.find("Last successful check: "), std::string::npos) << status;

  // A new start while the server is still down lists the same, from the copy the last good
  // check left.
  window.SetController(nullptr);
  // Dropping the controller discards what it held in memory; the Controller() call below then
  // creates a new one on the same window.
  controller.reset();
  Controller().GoMode(runBasic);
  ASSERT_TRUE(test::ProcessEventsUntil(standby));
  ASSERT_NE(beamFrame(), nullptr);
  EXPECT_EQ(beamFrame()->InstalledAppVersion(), "1.0.0.0");
}

TEST_F(TfrmMainTest, LayoutIsSavedAndRestoredThroughTheConfiguration) {
  Controller();
  // Above the minimum of 1050 by 700, so the size is saved exactly as set.
  window.resize(1200, 800);
  window.move(40, 30);
  window.lvNews->setColumnWidth(1, 333);
  window.SaveLayout();
  TConfiguration& config = AppContext::Configuration();
  EXPECT_EQ(config.Layout_WindowWidth, 1200);
  EXPECT_EQ(config.Layout_WindowHeight, 800);
  EXPECT_EQ(config.LayoutCol_NewsSubject, 333);

  config.Layout_WindowWidth = 400;  // below the minimum: the minimum still holds
  config.Layout_WindowHeight = 300;
  // Column 3 holds the date, and 400 is wide enough for one, so this width is kept while the
  // window size of 400 by 300 is raised to 1050 by 700.
  config.LayoutCol_NewsDate = 400;
  window.RestoreLayout();
  EXPECT_EQ(window.width(), 1050);
  EXPECT_EQ(window.height(), 700);
  EXPECT_EQ(window.lvNews->columnWidth(3), 400);
  // A stored width that would cut dates short gives way to the width of a whole date.
  config.LayoutCol_NewsDate = 123;
  window.RestoreLayout();
  // The width of a whole date depends on the font, so the test asks only for more than the stored
  // 123.
  EXPECT_GT(window.lvNews->columnWidth(3), 123);
}

}  // namespace
}  // namespace korvel
