/*
 * Drives the dialogs of a first start as a user would and checks what they leave behind. Two tests
 * look at the firewall notice and the welcome form directly. The others call ShowFirstRunDialogs
 * with the answers registered beforehand, because a modal dialog holds up the call until something
 * closes it. They then drop the shared configuration and read it again, so the checks see what was
 * stored and not what was left in memory.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "app/TMainController.h"
#include "common/FormatText.h"
#include "common/Translate.h"
#include "config/AppContext.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"
#include "platform/LogonStart.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/dialogs/FirstRunDialogs.h"
#include "ui/dialogs/TfrmConfiguration.h"
#include "ui/dialogs/TfrmFirewall.h"
#include "ui/dialogs/TfrmWelcome.h"
#include "ModalAnswer.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

using test::ModalAnswer;

// The message texts separate paragraphs with CR LF, while the labels are expected to hold bare
// line feeds: "a\r\n\r\nb" is compared as "a\n\nb".
QString Plain(const std::string& text) { return QString::fromStdString(text).replace("\r\n", "\n"); }

// A first start: the configuration is read for the first time, so the first-run flag is set.
class FirstRunTest : public test::UiTest {
 protected:
  // Plays the part of a program restart: the shared object is freed and the next access builds a
  // new one from storage. A reference taken from AppContext::Configuration() before this call must
  // not be used after it.
  static TConfiguration& Reloaded() {
    AppContext::FreeConfiguration();
    return AppContext::Configuration();
  }
  // Asks the platform about the running executable, here the test program, so the answer does not
  // depend on the AutoUpdate field.
  static bool LogonStartWritten() { return IsRunAtLogonEnabled(ExecutablePath()); }
};

TEST_F(FirstRunTest, TheFirewallNoticeNamesTheProgramAndClosesWithOkOnly) {
  TfrmFirewall notice;
  // The label contains the file name of the running executable, so the expected text is computed;
  // a fixed name would break when the test binary is renamed.
  const std::string label = "KORVEL Connect (" + FileNameOf(ExecutablePath()) + ")";
  EXPECT_EQ(TfrmFirewall::ProgramLabel(), label);
  EXPECT_EQ(notice.lbText->text(),
            Plain(FormatText("Your firewall may warn about %s trying to access the internet. Please ensure you "
                             "allow this.",
                             label) +
                  "\r\n\r\n" + MessageTexts().PrivacyText));
  EXPECT_FALSE(notice.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(notice.windowFlags() & Qt::WindowCloseButtonHint);

  // The answer has to be registered before exec(), which returns once the dialog is closed. Esc
  // must not count as agreement, so the result has to differ from Accepted.
  auto escape = ModalAnswer::For<TfrmFirewall>([](TfrmFirewall* d) { QTest::keyClick(d, Qt::Key_Escape); });
  EXPECT_NE(notice.exec(), QDialog::Accepted);
  auto ok = ModalAnswer::For<TfrmFirewall>([](TfrmFirewall* d) { d->btnOK->click(); });
  EXPECT_EQ(notice.exec(), QDialog::Accepted);
}

TEST_F(FirstRunTest, TheWelcomeShowsItsTextsAndThreeNavyChoices) {
  TfrmWelcome welcome;
  EXPECT_EQ(welcome.windowTitle(), QStringLiteral("Welcome to KORVEL Connect"));
  EXPECT_EQ(welcome.lbMessage->text(), Plain(MessageTexts().WelcomeText + "\r\n\r\n" + MessageTexts().PrivacyText));
  EXPECT_FALSE(welcome.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(welcome.windowFlags() & Qt::WindowSystemMenuHint);
  const QFont font = welcome.btnCheckAutomatically->font();
  // One and a half times the application's font size for this button, rounded to whole points: 9
  // pt gives 13.5 and so 14.
  EXPECT_EQ(font.pointSize(), qRound(QApplication::font(welcome.btnCheckAutomatically).pointSizeF() * 1.5));
  for (QPushButton* button : {welcome.btnCheckAutomatically, welcome.btnDoNotCheck, welcome.btnAdvanced}) {
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->font(), font);
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(button->styleSheet().contains("navy"));
  }
  EXPECT_EQ(welcome.btnDoNotCheck->text(), QStringLiteral("Do &not check for updates and news"));
}

TEST_F(FirstRunTest, DoNotCheckStoresNoAutomaticCheckingWithoutTheNotice) {
  // Starts with the logon entry in place, so that its absence at the end shows that the choice
  // removed it.
  AppContext::Configuration().ApplyRunAtLogon(true);
  // Registered to prove that the notice stays away: its count must remain 0. Should the notice
  // appear after all, it is closed and the test fails instead of hanging.
  auto notice = ModalAnswer::For<TfrmFirewall>([](TfrmFirewall* d) { d->accept(); });
  auto welcome = ModalAnswer::For<TfrmWelcome>([](TfrmWelcome* d) { d->btnDoNotCheck->click(); });

  EXPECT_EQ(ShowFirstRunDialogs(), TFirstRunOutcome::GoOn);

  EXPECT_EQ(notice->Answered(), 0);
  // Reloaded() comes first; the Configuration() call on the next line then returns the same
  // freshly read object.
  EXPECT_FALSE(Reloaded().AutoUpdate);
  EXPECT_FALSE(AppContext::Configuration().FirstRun);
  EXPECT_FALSE(LogonStartWritten());
  // The window created next lets a close end the program.
  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  TMainController controller(window, timer, dispatcher);
  // Follows from the choice above: with AutoUpdate stored as false, nothing has to keep running in
  // the background.
  EXPECT_TRUE(controller.AllowExit());
}

TEST_F(FirstRunTest, CheckAutomaticallySavesTheDefaultsAndShowsTheNotice) {
  auto notice = ModalAnswer::For<TfrmFirewall>([](TfrmFirewall* d) { d->btnOK->click(); });
  auto welcome = ModalAnswer::For<TfrmWelcome>([](TfrmWelcome* d) { d->btnCheckAutomatically->click(); });

  EXPECT_EQ(ShowFirstRunDialogs(), TFirstRunOutcome::GoOn);

  EXPECT_EQ(notice->Answered(), 1);
  EXPECT_TRUE(Reloaded().AutoUpdate);
  EXPECT_FALSE(AppContext::Configuration().FirstRun);
  EXPECT_TRUE(LogonStartWritten());
  // The reloaded configuration has FirstRun cleared, so this call goes on without asking again.
  EXPECT_EQ(ShowFirstRunDialogs(), TFirstRunOutcome::GoOn) << "no welcome after the first run";
}

TEST_F(FirstRunTest, EscapeStoresNothingAndTheWelcomeComesBack) {
  // Two rounds stand for two program starts. Reloaded() at the end of the first one reads the flag
  // back from storage, and the second round shows that the welcome really opens again.
  for (int start = 0; start < 2; ++start) {
    auto welcome = ModalAnswer::For<TfrmWelcome>([](TfrmWelcome* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(ShowFirstRunDialogs(), TFirstRunOutcome::GoOn);
    EXPECT_EQ(welcome->Answered(), 1) << "start " << start;
    EXPECT_TRUE(Reloaded().FirstRun);
  }
}

TEST_F(FirstRunTest, AdvancedNextWithTheNoticeCancelledGoesSilentOrEnds) {
  // Both cases take the same path and cancel the notice; the check box alone decides the outcome.
  // With automatic checking the program can go on in the background, without it there is nothing
  // left to do.
  struct Case {
    bool autoUpdate;
    TFirstRunOutcome expected;
  } cases[] = {{true, TFirstRunOutcome::GoOnSilently}, {false, TFirstRunOutcome::EndProgram}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoUpdate);
    // The first case ends with FirstRun stored as false, so it is set again or the second case
    // would see no welcome.
    AppContext::Configuration().FirstRun = true;
    bool firstRunForm = false;
    auto notice = ModalAnswer::For<TfrmFirewall>([](TfrmFirewall* d) { d->reject(); });
    auto configuration = ModalAnswer::For<TfrmConfiguration>([&](TfrmConfiguration* d) {
      // Visibility can be read only while the dialog is open, so the result is noted here and
      // checked after the call. It also stays false if the configuration dialog is not opened at
      // all.
      firstRunForm = d->btnSave->text() == QStringLiteral("&Next") && !d->btnCancel->isVisible() &&
                     !d->btnClearFileLocation->isVisible() && !(d->windowFlags() & Qt::WindowCloseButtonHint);
      d->chkAutoUpdate->setChecked(c.autoUpdate);
      d->btnSave->click();
    });
    auto welcome = ModalAnswer::For<TfrmWelcome>([](TfrmWelcome* d) { d->btnAdvanced->click(); });

    EXPECT_EQ(ShowFirstRunDialogs(), c.expected);

    EXPECT_TRUE(firstRunForm);
    EXPECT_EQ(notice->Answered(), 1);
    // The choices are stored all the same.
    EXPECT_EQ(Reloaded().AutoUpdate, c.autoUpdate);
    EXPECT_FALSE(AppContext::Configuration().FirstRun);
  }
}

}  // namespace
}  // namespace korvel
