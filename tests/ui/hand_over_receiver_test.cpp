/*
 * Checks how a running copy reacts when a second copy hands over its start mode. A value sent on
 * the named channel reaches the listener, the receiver passes it on from the event loop, and
 * DeliverHandOver applies it to the controller and the window. The fixture opens the listener
 * before anything is sent, and a test then starts the receiver, stating whether startup counts as
 * complete.
 */
#include "ui/THandOverReceiver.h"

#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "platform/HandOverChannel.h"
#include "ui/ProgramEntry.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

class THandOverReceiverTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    ASSERT_TRUE(listener.Listen());
    controller = std::make_unique<TMainController>(window, timer, dispatcher);
    window.SetController(controller.get());
  }
  void TearDown() override {
    // The receiver goes first because its callback uses the controller. The window is then
    // detached before the controller it points to is destroyed.
    receiver.reset();
    window.SetController(nullptr);
    controller.reset();
    window.hide();
    test::UiTest::TearDown();
  }
  // Sends a value as a second copy would and lets the event loop deliver it.
  void Deliver(std::int64_t value) {
    // Delivery is asynchronous, so the count of received values tells when this one has arrived. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    const int before = received;
    ASSERT_TRUE(SendHandOver(kHandOverChannelName, value));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return received > before; }));
  }
  void StartReceiver(bool startupComplete) {
    receiver = std::make_unique<THandOverReceiver>(listener, [this, startupComplete](std::int64_t value) {
      ++received;
      DeliverHandOver(*controller, value, startupComplete);
    });
  }

  THandOverListener listener{kHandOverChannelName};
  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  std::unique_ptr<TMainController> controller;
  std::unique_ptr<THandOverReceiver> receiver;
  int received = 0;
};

TEST_F(THandOverReceiverTest, SecondCopysModeIsEnteredOnceStartupIsComplete) {
  AppContext::Configuration().AutoUpdate = true;
  StartReceiver(true);
  // Begins hidden, so that the window appearing below can be put down to the value 0.
  controller->GoMode(runSilent);
  ASSERT_FALSE(window.isVisible());

  Deliver(0);  // what a second copy with no argument, or with the three arguments, sends
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(controller->AppRunMode(), runBasic);

  Deliver(1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(controller->AppRunMode(), runSilent);
  EXPECT_TRUE(presenter->Boxes().empty());
}

TEST_F(THandOverReceiverTest, ValueOutsideTheModesIsAnErrorAndChangesNothing) {
  AppContext::Configuration().AutoUpdate = true;
  StartReceiver(true);
  controller->GoMode(runSilent);
  // One value above the modes and one below zero; the boxes are cleared in between so that each
  // value must produce exactly one of its own.
  for (std::int64_t value : {4, -1}) {
    presenter->Clear();
    Deliver(value);
    ASSERT_EQ(presenter->Count(), 1u) << value;
    EXPECT_EQ(presenter->Boxes()[0].Text, "Invalid parameter received.");
    EXPECT_EQ(presenter->Boxes()[0].Style & MB_ICONMASK, MB_ICONHAND);
    EXPECT_EQ(controller->AppRunMode(), runSilent);
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(THandOverReceiverTest, DuringStartupARequestOnlyBringsTheWindowUp) {
  // The window is created hidden and no mode has been entered, so its appearance comes from the
  // request alone.
  StartReceiver(false);
  Deliver(2);  // clear cache: must not happen while the first copy is still starting
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(controller->Terminated());
}

}  // namespace
}  // namespace korvel
