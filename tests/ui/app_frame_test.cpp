// The application frame widget: real clicks raise the events the rules decide, and the widgets
// show the state (the rules themselves are tested by tables in tests/app).
#include "ui/applications/TKvlAppFrame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

#include "catalogue/TKorvelApplication.h"
#include "ui/applications/TFrApplicationHeader.h"
#include "ui/widgets/TKvlLinkLabel.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// Gives each test a shown frame for an application with two versions and none installed. Requests
// from the frame are turned into strings and kept in order, so a test can compare the whole
// sequence at once.
class TKvlAppFrameTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    application.Name = "Korvel Draw";
    for (const char* value : {"2.0.0.0", "1.0.0.0"}) {
      auto version = std::make_unique<TVersion>();
      version->Value = value;
      version->Name = value;
      application.Versions.push_back(std::move(version));
    }
    frame = std::make_unique<TKvlAppFrame>(application, nullptr);
    // Set before InitializeControls, so a request raised while the controls are set up or shown
    // would be recorded too. The first test expects exactly one entry after its click, which also
    // proves that start-up raises none.
    frame->OnRequest = [this](const std::string& name, const TFrameRequest& request) {
      events.push_back(Described(name, request));
    };
    frame->InitializeControls();
    frame->show();
    // A fatal failure here makes gtest skip the test body, so the clicks and visibility checks run
    // only on a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  }

  // Declared before the frame that is built from it, so it is also destroyed after the frame.
  TKorvelApplication application;
  std::unique_ptr<TKvlAppFrame> frame;
  // Never emptied during a test, so an expected list has to name every request since the start of
  // that test.
  std::vector<std::string> events;

 private:
  // One line per request, with what the frame shows at that moment where it matters.
  std::string Described(const std::string& name, const TFrameRequest& request) const {
    switch (request.Event) {
      case TFrameEvent::Validate:
        // The mode is read while the request is being handled. ValidateAndRepair changes it once
        // the handler has returned, so a later look would give another value.
        return "validate " + name + " " + request.InstalledVersion + " mode " +
               std::to_string(frame->AppRunMode());
      case TFrameEvent::Update:
        return "update " + name + " " + request.InstalledVersion + " " + request.Version;
      case TFrameEvent::Install:
        return "install " + name + " " + request.Version;
      case TFrameEvent::ViewVersionChange:
        return "changes " + name + " " + request.InstalledVersion + " " + request.Version;
      case TFrameEvent::Cancel:
        // Reads the flag inside the handler: "set" shows that the frame marks the cancel before it
        // tells anyone.
        return "cancel " + name + (frame->CancelState() ? " set" : " unset");
      case TFrameEvent::ViewValidationResult:
        return "result " + name;
      // Leaves the switch for the common return below, which also gives a result for a value that
      // no case names.
      case TFrameEvent::None:
        break;
    }
    return "none " + name;
  }
};

TEST_F(TKvlAppFrameTest, NotInstalledApplicationOffersInstallOfTheLatestVersion) {
  // The label shows the first word of the name in capitals, while the requests below carry the
  // name as it is stored, "Korvel Draw".
  EXPECT_EQ(frame->lbAppName->text(), QStringLiteral("KORVEL Draw"));
  EXPECT_EQ(frame->lbInstalledAppVersion->text(), QStringLiteral("This product is not installed."));
  EXPECT_EQ(frame->lbLatestAppVersion->text(), QStringLiteral("2.0.0.0"));
  EXPECT_FALSE(frame->btnValidate->isVisible());
  EXPECT_FALSE(frame->btnViewInstalledVersionChange->isVisible());
  EXPECT_FALSE(frame->cbAllVersions->isVisible()) << "the version row starts closed";
  EXPECT_FALSE(frame->ProgressBar->isVisible());
  ASSERT_EQ(frame->btnUpdate->text(), QStringLiteral("Install"));
  EXPECT_FALSE(frame->imgApplication->pixmap().isNull()) << "a neutral picture stands in for a missing icon";
  EXPECT_TRUE(frame->btnUpdate->icon().isNull());
  // Only the three buttons that change the installation get the shield; btnValidate is checked
  // afterwards to have none.
  frame->SetUACElevationRequiredState(true);
  for (QPushButton* button : {frame->btnUpdate, frame->btnInstallVersion, frame->btnRepair}) {
    EXPECT_FALSE(button->icon().isNull()) << "a shield marks what needs administrator rights";
  }
  EXPECT_TRUE(frame->btnValidate->icon().isNull());

  QTest::mouseClick(frame->btnUpdate, Qt::LeftButton);
  ASSERT_EQ(events, std::vector<std::string>{"install Korvel Draw 2.0.0.0"});
  EXPECT_EQ(frame->AppRunMode(), aFrameInstall);
  EXPECT_FALSE(frame->btnUpdate->isEnabled()) << "disabled while the operation runs";
  // Nothing really installs here, so the test reports the end of the operation itself; that report
  // is what enables the button again.
  frame->UpdateUI(utCancelledInstall);
  EXPECT_TRUE(frame->btnUpdate->isEnabled());
}

TEST_F(TKvlAppFrameTest, VersionRowOpensByItsLinkAndInstallsOrShowsTheChosenVersion) {
  QTest::mouseClick(frame->KvllbAllVersions, Qt::LeftButton);
  ASSERT_TRUE(frame->cbAllVersions->isVisible());
  EXPECT_EQ(frame->KvllbAllVersions->text(), QStringLiteral("- Available versions"));
  ASSERT_EQ(frame->cbAllVersions->count(), 2);
  EXPECT_EQ(frame->cbAllVersions->itemText(0), QStringLiteral("1.0.0.0")) << "sorted by name";
  frame->cbAllVersions->setCurrentIndex(1);
  QTest::mouseClick(frame->btnViewVersionChange, Qt::LeftButton);
  QTest::mouseClick(frame->btnViewLatestVersionChange, Qt::LeftButton);
  frame->cbAllVersions->setCurrentIndex(0);
  QTest::mouseClick(frame->btnInstallVersion, Qt::LeftButton);
  EXPECT_EQ(events, (std::vector<std::string>{"changes Korvel Draw 0.0.0.0 2.0.0.0",
                                              "changes Korvel Draw 0.0.0.0 2.0.0.0",
                                              "install Korvel Draw 1.0.0.0"}));
  EXPECT_TRUE(frame->cbAllVersions->isVisible()) << "Install from the list leaves the row open";

  // The wheel over the frame moves the focused list, and stops at its ends.
  frame->UpdateUI(utCancelledInstall);
  // A widget gets the keyboard focus only in an active window, and the wheel acts on the list only
  // while the list has the focus.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  frame->cbAllVersions->setFocus();
  // An angle of 120 is one notch. The event goes to the frame, not to the list, and sendEvent
  // leaves ownership here, so the same object can be sent twice: the first moves the index from 0
  // to 1, the second finds no further entry and leaves it at 1.
  QWheelEvent down(QPointF(5, 5), frame->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(frame.get(), &down);
  QCoreApplication::sendEvent(frame.get(), &down);
  EXPECT_EQ(frame->cbAllVersions->currentIndex(), 1);
}

TEST_F(TKvlAppFrameTest, ProgressRowShowsStepsAndCancelsAndClearsWhenHidden) {
  frame->SetSetupName("Validating...");
  frame->ShowProgressBar(true);
  frame->StepProgress(12, 10);
  EXPECT_TRUE(frame->ProgressBar->isVisible());
  EXPECT_EQ(frame->lbSetupName->text(), QStringLiteral("Validating..."));
  EXPECT_EQ(frame->ProgressBar->value(), 10) << "a step past the end shows a full bar";
  QTest::mouseClick(frame->btnCancel, Qt::LeftButton);
  EXPECT_EQ(events, std::vector<std::string>{"cancel Korvel Draw set"});
  // One report resets the whole row: the cancel flag, the visibility, the text and the value.
  // Without that the next operation would start out cancelled.
  frame->UpdateUI(utCancelledUpdate);
  EXPECT_FALSE(frame->CancelState());
  EXPECT_FALSE(frame->ProgressBar->isVisible());
  EXPECT_TRUE(frame->lbSetupName->text().isEmpty());
  EXPECT_EQ(frame->ProgressBar->value(), 0);
}

TEST_F(TKvlAppFrameTest, ValidateAndRepairAndAutoRepairRaiseTheirEventsAndModes) {
  frame->ValidateAndRepair("1.0.0.0");
  EXPECT_EQ(frame->AppRunMode(), aValidateAndRepair) << "set after the event";
  frame->AutoRepair("1.0.0.0");
  EXPECT_EQ(frame->AppRunMode(), aRepair);
  EXPECT_EQ(events, (std::vector<std::string>{"validate Korvel Draw 1.0.0.0 mode " + std::to_string(aValidate),
                                              "update Korvel Draw 1.0.0.0 1.0.0.0"}));
  try {
    // A value the frame has no case for must throw, with its number in the message, rather than be
    // ignored.
    frame->UpdateUI(static_cast<TUpdateType>(8));
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unexpected update type: 8");
  }
}

TEST_F(TKvlAppFrameTest, ReleaseHeaderLinkOpensTheReleasePageInTheBrowser) {
  SetVariable("KORVEL_SITE_URL", "https://www.korvel.example/");
  // The desktop's opener is a stand-in that notes what it was asked to open.
  test::WriteTextFile(Root() / "bin" / "xdg-open",
                      "#!/bin/sh\nprintf '%s' \"$1\" > '" + (Root() / "opening").string() + "' && mv '" +
                          (Root() / "opening").string() + "' '" + (Root() / "opened.txt").string() + "'\n");
  std::filesystem::permissions(Root() / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  SetVariable("PATH", (Root() / "bin").string() + ":" + std::getenv("PATH"));
  TFrApplicationHeader header;
  header.show();
  EXPECT_EQ(header.lbUpdateInfo->text().toStdString(),
            "Software releases and updates are available in the Korvel Knowledge Base. Click here to open the page "
            "in your browser.");
  EXPECT_GT(header.lbUpdateInfo->font().pointSizeF(), header.pnlUpdateInfo->font().pointSizeF());
  QTest::mouseClick(header.lbUpdateInfo, Qt::LeftButton);
  // The opener runs as a separate process, so the result has to be waited for. The script writes
  // under another name and renames at the end, so once opened.txt exists it is complete.
  ASSERT_TRUE(test::ProcessEventsUntil([this] { return std::filesystem::exists(Root() / "opened.txt"); }));
  EXPECT_EQ(test::ReadTextFile(Root() / "opened.txt"), "https://www.korvel.example/support/?category=1099");
}

}  // namespace
}  // namespace korvel
