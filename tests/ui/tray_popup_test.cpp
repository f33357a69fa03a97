/*
 * Runs a real main window and controller in silent mode and follows how waiting news reaches the
 * person: through the corner popup, the tray icon and its menu, or a desktop notification. Tests
 * trigger the actions directly, then pump the event loop until the popup is gone or the check has
 * ended. The window and controller refer to each other, so the fixture joins them after the base
 * set-up and parts them before the base tear-down. Notifications are recorded in a list instead of
 * being sent.
 */
#include "ui/tray/TfrmPopupManager.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <string>
#include <utility>
#include <vector>

#include "app/TMainController.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/tray/TDesktopNotifier.h"
#include "ui/tray/TTrayIcon.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// The main window hidden in the tray with new news waiting, as after a background refresh.
class TrayPopupTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    controller = std::make_unique<TMainController>(window, timer, dispatcher);
    window.SetController(controller.get());
    // Tests read this list both ways: it stays empty when the popup was used and holds one entry
    // when the fallback was.
    window.Notifier->Send = [this](const QString& title, const QString& text) {
      notifications.emplace_back(title.toStdString(), text.toStdString());
    };
    controller->GoMode(runSilent);
    // Set by hand, since no server answers here and a real check could not find news.
    controller->KorvelServerManager().NewNewsAvailable = true;
  }
  void TearDown() override {
    // The window is a member and outlives the controller, so it has to let go of the pointer
    // before the controller is destroyed.
    window.SetController(nullptr);
    controller.reset();
    test::UiTest::TearDown();
  }
  // The result is null when the window chose a notification instead. It belongs to this one popup,
  // so a test asks again after WaitUntilClosed().
  TfrmPopupManager* ShowPopup() {
    window.ShowNewItemsPopup();
    return window.FrmPopup;
  }
  // Closing finishes in the event loop; FrmPopup turning null is the sign that the window has
  // forgotten the popup.
  bool WaitUntilClosed() {
    return test::ProcessEventsUntil([this] { return window.FrmPopup == nullptr; });
  }

  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  std::unique_ptr<TMainController> controller;
  std::vector<std::pair<std::string, std::string>> notifications;
};

TEST_F(TrayPopupTest, PopupSitsInTheCornerAndClosesAloneWithoutTheWindow) {
  TfrmPopupManager* popup = ShowPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(309, 95));
  EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(popup->pnlHeader->text().toStdString(), "KORVEL Connect");
  EXPECT_EQ(popup->pnlMessage->text().toStdString(), "There is more news available.");
  // The offscreen screen has no panel: two pixels off the bottom right corner.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // On a screen of 800 by 800, for example, this gives x = 800 - 309 - 2 = 489 and y = 800 - 95 -
  // 2 = 703.
  EXPECT_EQ(popup->pos(), QPoint(screen.width() - 309 - 2, screen.height() - 95 - 2));
  EXPECT_EQ(popup->tmrDisplay->interval(), 6000);
  EXPECT_TRUE(popup->tmrDisplay->isActive());

  // Restarting with 1 ms spares the test the 6 seconds. It also overwrites the interval, so the
  // check for 6000 has to come before.
  popup->tmrDisplay->start(1);  // its time is up
  ASSERT_TRUE(WaitUntilClosed());
  EXPECT_FALSE(window.isVisible());
  // Running out of time is no answer from the person: the mode stays silent and the window hidden.
  EXPECT_EQ(controller->AppRunMode(), runSilent);
  EXPECT_TRUE(notifications.empty());
}

TEST_F(TrayPopupTest, ClickOnTheMessageShowsTheWindowTheCrossDoesNot) {
  QTest::mouseClick(ShowPopup()->btnClose, Qt::LeftButton);
  // The old popup must be gone first, so that the next ShowPopup() cannot hand back the same one.
  ASSERT_TRUE(WaitUntilClosed());
  EXPECT_FALSE(window.isVisible());

  TfrmPopupManager* popup = ShowPopup();
  QTest::mouseClick(popup->pnlMessage, Qt::LeftButton);
  ASSERT_TRUE(WaitUntilClosed());
  EXPECT_TRUE(window.isVisible());
  // Unlike the cross, a click on the message also moves the controller out of silent mode.
  EXPECT_EQ(controller->AppRunMode(), runBasic);
  EXPECT_FALSE(controller->KorvelServerManager().NewNewsAvailable)
      << "showing the window told everything new";
}

TEST_F(TrayPopupTest, IconStateAndMenuFollowTheWindow) {
  // The state is passed in by hand here. Later ShowMainWindow() has to bring icon and tooltip back
  // to normal without such a call.
  window.UpdateTrayIcon(true);
  EXPECT_EQ(window.Tray->Image(), tiNewItemsAvailable);
  EXPECT_EQ(window.TrayIcon->toolTip().toStdString(),
            "KORVEL Connect: There is more news available.");
  // The menu is never really opened. Its entries are brought up to date on this signal, so it is
  // emitted again before each new look at them.
  emit window.mnuTray->aboutToShow();
  EXPECT_TRUE(window.mnuShowWindow->isVisible());
  EXPECT_FALSE(window.mnuHideWindow->isVisible());

  controller->ShowMainWindow();
  EXPECT_EQ(window.Tray->Image(), tiDefault);
  EXPECT_EQ(window.TrayIcon->toolTip().toStdString(), "KORVEL Connect");
  emit window.mnuTray->aboutToShow();
  EXPECT_FALSE(window.mnuShowWindow->isVisible());
  EXPECT_TRUE(window.mnuHideWindow->isVisible());
  EXPECT_TRUE(window.mnuExit->isVisible());
}

TEST_F(TrayPopupTest, MenuChecksNowAndSaysHowTheLastCheckWent) {
  std::vector<QAction*> entries;
  for (QAction* action : window.mnuTray->actions()) {
    // Separators are left out, so the test fixes the order of the entries but not their grouping.
    if (!action->isSeparator()) entries.push_back(action);
  }
  const std::vector<QAction*> expected{window.Tray->mnuStatus, window.mnuCheckNow,
                                       window.mnuShowWindow, window.mnuHideWindow, window.mnuExit};
  EXPECT_EQ(entries, expected);
  emit window.mnuTray->aboutToShow();
  EXPECT_EQ(window.Tray->mnuStatus->text().toStdString(), "Not checked yet");
  EXPECT_FALSE(window.Tray->mnuStatus->isEnabled()) << "a line to read, not a command";
  EXPECT_TRUE(window.mnuCheckNow->isEnabled());

  // The update server of the test environment does not answer.
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  // The fixture reports no connection, which is changed just above so that the check really
  // starts. It is still under way when trigger() returns, which lets the test see the busy menu.
  window.mnuCheckNow->trigger();
  ASSERT_EQ(controller->KorvelServerManager().RunState(), rsDownloading);
  emit window.mnuTray->aboutToShow();
  EXPECT_EQ(window.Tray->mnuStatus->text().toStdString(), "Checking for updates...");
  EXPECT_FALSE(window.mnuCheckNow->isEnabled());

  // Pumping lets the failed request come back; standby means the check is over, whatever its
  // outcome.
  ASSERT_TRUE(test::ProcessEventsUntil(
      [this] { return controller->KorvelServerManager().RunState() == rsStandby; }));
  emit window.mnuTray->aboutToShow();
  EXPECT_EQ(window.Tray->mnuStatus->text().toStdString(), "Last check failed");
  EXPECT_TRUE(window.mnuCheckNow->isEnabled());
  EXPECT_FALSE(window.isVisible()) << "checking from the tray leaves the window hidden";
  // The presenter records message boxes, so an empty list means the failure was told only in the
  // menu.
  EXPECT_TRUE(presenter->Boxes().empty()) << "and asks nothing of the person";
}

TEST_F(TrayPopupTest, WithoutANotificationAreaRetriesThenNotifiesTheDesktop) {
  window.Tray->TrayAvailable = [] { return false; };
  // The first attempt fails at once and starts the retry timer; at 2000 ms a tick, half a minute
  // is 15 attempts.
  window.SetTrayIconVisible(true);
  EXPECT_TRUE(window.Tray->tmrTrayRetry->isActive());
  EXPECT_EQ(window.Tray->tmrTrayRetry->interval(), 2000);
  EXPECT_FALSE(window.TrayIcon->isVisible());
  // What the retry timer's ticks do, half a minute of them.
  for (int tick = 0; tick < TTrayState::kAttemptsBeforeFallback; ++tick)
    window.Tray->ShowTrayIcon();
  // Reaching the fallback does not stop the retries, so a late notification area can still be
  // found.
  EXPECT_TRUE(window.Tray->tmrTrayRetry->isActive());

  // The same call that opens the popup in the other tests now ends in Notifier->Send and leaves
  // FrmPopup null.
  window.ShowNewItemsPopup();
  EXPECT_EQ(window.FrmPopup, nullptr);
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0], std::make_pair(std::string("KORVEL Connect"),
                                             std::string("There is more news available.")));

  // A notification area that turns up after all ends the fallback.
  window.Tray->TrayAvailable = [] { return true; };
  // One successful attempt is enough to stop the timer and leave the fallback.
  window.Tray->ShowTrayIcon();
  EXPECT_FALSE(window.Tray->tmrTrayRetry->isActive());
  EXPECT_FALSE(window.Tray->UseNotificationFallback());
}

}  // namespace
}  // namespace korvel
