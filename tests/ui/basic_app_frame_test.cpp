/*
 * Drives the basic application frame through its public methods and callbacks, without showing it.
 * The callbacks copy what they receive into local variables, which the tests compare after the
 * call returns. The run mode is checked both during and after an event, because it changes in
 * between. Child widgets are reached by object name, so renaming them breaks these tests.
 */
#include "ui/TBasicAppFrame.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include "catalogue/TKorvelApplication.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

class TBasicAppFrameTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    application.Name = "Korvel Draw";
    frame = std::make_unique<TBasicAppFrame>(application, nullptr);
  }
  TKorvelApplication application;
  std::unique_ptr<TBasicAppFrame> frame;
};

TEST_F(TBasicAppFrameTest, ValidateAndRepairValidatesThenRemembersToRepair) {
  // Starts as a mode the test does not expect, so a handler that is never called cannot pass.
  TFrameRunMode modeDuringEvent = aFrameInstall;
  std::string validated;
  frame->OnValidate = [&](const std::string& name, const std::string& installed) {
    modeDuringEvent = frame->AppRunMode();
    validated = name + "|" + installed;
  };
  frame->ValidateAndRepair("2.0.0.0");
  EXPECT_EQ(validated, "Korvel Draw|2.0.0.0");
  EXPECT_EQ(modeDuringEvent, aValidate);
  EXPECT_EQ(frame->AppRunMode(), aValidateAndRepair);

  std::string updated;
  frame->OnUpdate = [&](const std::string& name, const std::string& installed, const std::string& version) {
    updated = name + "|" + installed + "|" + version;
  };
  // The mode left by ValidateAndRepair is still set here; AutoRepair replaces it with aRepair.
  frame->AutoRepair("2.0.0.0");
  EXPECT_EQ(updated, "Korvel Draw|2.0.0.0|2.0.0.0") << "a repair updates to the installed version";
  EXPECT_EQ(frame->AppRunMode(), aRepair);
}

TEST_F(TBasicAppFrameTest, ProgressAndCancelState) {
  auto* bar = frame->findChild<QProgressBar*>(QStringLiteral("pbProgress"));
  ASSERT_NE(bar, nullptr);
  frame->StepProgress(3, 10);
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(bar->maximum(), 10);
  frame->StepProgress(12, 10);
  EXPECT_EQ(bar->value(), 10) << "a step past the end shows a full bar";

  std::string cancelled;
  frame->OnCancel = [&](const std::string& name) { cancelled = name; };
  frame->findChild<QWidget*>(QStringLiteral("btnCancel"))->setVisible(true);
  // Calls the click slot by name through the meta-object, so the button's own class need not be
  // known here.
  QMetaObject::invokeMethod(frame->findChild<QObject*>(QStringLiteral("btnCancel")), "click");
  EXPECT_TRUE(frame->CancelState());
  EXPECT_EQ(cancelled, "Korvel Draw");
  // The flag outlives a completed repair and is cleared by the cancelled update, so the order of
  // these two calls matters.
  frame->UpdateUI(utRepairComplete);
  EXPECT_TRUE(frame->CancelState()) << "a finished repair changes nothing";
  frame->UpdateUI(utCancelledUpdate);
  EXPECT_FALSE(frame->CancelState());
}

TEST_F(TBasicAppFrameTest, UnknownUpdateTypeIsAnError) {
  try {
    frame->UpdateUI(static_cast<TUpdateType>(7));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unexpected update type: 7");
  }
}

}  // namespace
}  // namespace korvel
