/*
 * Tests the configuration dialog alone and as opened from the main window, with settings written
 * to and read back from the test's own folder. A test changes widgets, clicks Save or Cancel, and
 * then checks the dialog's result, its change flags and the stored configuration. Message boxes
 * are answered by the recording presenter, and modal dialogs by ModalAnswer handlers. Both have to
 * be prepared before the action that opens them, because that action returns only after the
 * answer.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/TMainController.h"
#include "config/AppContext.h"
#include "platform/KnownFolders.h"
#include "platform/LogonStart.h"
#include "servers/TKorvelServer.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/dialogs/TfrApplicationServer.h"
#include "ui/dialogs/TfrAppServerHeader.h"
#include "ui/dialogs/TfrmConfiguration.h"
#include "ui/dialogs/TfrmFirewall.h"
#include "ModalAnswer.h"
#include "support/ServerOffering.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::ModalAnswer;

// Each test starts from a saved configuration that is past its first run and keeps its repository
// in the "old" folder.
class ConfigurationDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    TConfiguration& config = AppContext::Configuration();
    config.FirstRun = false;
    config.Repository = (Root() / "old").string() + "/";
    // Written at once, so that Reloaded finds these values if the dialog saves nothing.
    config.WriteConfigData();
  }
  // Drops the configuration in memory and reads it again, so a check sees what was saved and not
  // just what was set. References taken earlier from AppContext are invalid after this call.
  static TConfiguration& Reloaded() {
    AppContext::FreeConfiguration();
    return AppContext::Configuration();
  }
  static void UseFlags(std::vector<std::string> flags) {
    flags.push_back("--AUTOREFRESH_OFF");
    // The parameters are replaced before the start flags are reset, so flags worked out from the
    // earlier list do not remain in force.
    TParametersParser::ReplaceForTesting(flags);
    ResetStartFlagsForTesting();
  }
  void AddServer(const std::string& channel, const std::vector<std::string>& applications) {
    servers.push_back(test::ServerOffering(channel, applications));
  }

  // The dialog is given a pointer to this list. As a member of the fixture it outlives the dialogs
  // that are local to a test.
  std::vector<std::unique_ptr<TKorvelServer>> servers;
};

TEST_F(ConfigurationDialogTest, ARegularUserSeesNoServerPanelAndAShorterDialog) {
  TfrmConfiguration dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("KORVEL Connect - Configuration"));
  EXPECT_FALSE(dialog.pnlNetworkConnection->isVisible());
  // The height shrinks by the hidden server panel; the internal user's test below expects the full
  // height.
  EXPECT_LT(dialog.height(), dialog.OriginalHeight());
  EXPECT_TRUE(dialog.btnClearFileLocation->isVisible());
  EXPECT_EQ(dialog.btnSave->text(), QStringLiteral("&Save"));
  EXPECT_TRUE(dialog.chkAutoUpdate->isChecked());
  EXPECT_EQ(dialog.edRepositoryLocation->text().toStdString(), AppContext::Configuration().Repository);
  EXPECT_TRUE(dialog.edRepositoryLocation->isReadOnly());

  // Cancel keeps the configuration as it was.
  dialog.chkAutoUpdate->setChecked(false);
  dialog.btnCancel->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.NeedsUpdate());
  // The box was unticked before Cancel, so a true value read back shows that nothing was written.
  EXPECT_TRUE(Reloaded().AutoUpdate);
}

TEST_F(ConfigurationDialogTest, ABusyWindowLeavesOnlyTheSettingsToLookAt) {
  // The second argument tells the dialog that the window is busy, which disables even Cancel.
  TfrmConfiguration dialog(nullptr, true);
  EXPECT_FALSE(dialog.btnSave->isEnabled());
  EXPECT_FALSE(dialog.btnCancel->isEnabled());
  EXPECT_FALSE(dialog.btnClearFileLocation->isEnabled());
}

TEST_F(ConfigurationDialogTest, AnInternalUserChoosesAServerPerOfferedApplication) {
  UseFlags({"--KVL_INTERNALUSER"});
  AddServer("Connect", {"Designer"});
  AddServer("Connect-Beta", {"Designer"});
  // Both applications are configured, but the servers offer only Designer. Unlisted still gets a
  // row, which stays hidden.
  TConfiguredApplication designer, unlisted;
  designer.Name = "Designer";
  designer.Credentials.ServerName = "Connect";
  unlisted.Name = "Unlisted";
  AppContext::Configuration().AddApplications({designer, unlisted});

  TfrmConfiguration dialog;
  dialog.SetKorvelServersList(&servers);
  dialog.show();

  EXPECT_TRUE(dialog.pnlNetworkConnection->isVisible());
  EXPECT_EQ(dialog.height(), dialog.OriginalHeight());
  ASSERT_EQ(dialog.findChildren<TfrAppServerHeader*>().size(), 1);
  const std::vector<TfrApplicationServer*> rows = dialog.ServerRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0]->isVisible());
  EXPECT_FALSE(rows[1]->isVisible()) << "offered by no server";
  EXPECT_EQ(rows[0]->objectName(), QStringLiteral("Frame0"));
  EXPECT_EQ(rows[0]->cbServers->currentText(), QStringLiteral("Connect"));

  // The servers are listed in the order they were added, so index 1 is Connect-Beta.
  rows[0]->cbServers->setCurrentIndex(1);
  dialog.btnSave->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.NeedsUpdate());
  EXPECT_TRUE(dialog.AppCredentialsChanged());
  EXPECT_EQ(Reloaded().ApplicationDictionary.at("Designer")->Credentials.ServerName, "Connect-Beta");
}

TEST_F(ConfigurationDialogTest, TheChosenFolderTakesTheCacheAlong) {
  test::WriteTextFile(Root() / "old" / "KorvelCache" / "App.exe.0123.PUT", "package");
  std::vector<std::string> cleared;
  TfrmConfiguration dialog;
  // The test's procedure really deletes the folder, as well as noting it. The package can reach
  // the new folder only if the dialog carries it over before calling this.
  dialog.SetClearCacheProc([&](const std::string& folder) {
    cleared.push_back(folder);
    fs::remove_all(folder);
  });
  QString askedTitle, askedStart;
  QString answer;
  // The answer is captured by reference: empty it stands for a cancelled browse, and once set
  // below the same handler returns the new folder.
  dialog.BrowseForFolder = [&](QWidget*, const QString& title, const QString& start) {
    askedTitle = title;
    askedStart = start;
    return answer;
  };
  const QString before = dialog.edRepositoryLocation->text();
  dialog.btnSelectDir->click();
  EXPECT_EQ(askedTitle, QStringLiteral("Browse for directory"));
  EXPECT_EQ(askedStart, before);
  EXPECT_EQ(dialog.edRepositoryLocation->text(), before) << "a cancelled browse changes nothing";

  answer = QString::fromStdString((Root() / "new").string());
  dialog.btnSelectDir->click();
  dialog.btnSave->click();

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(test::ReadTextFile(Root() / "new" / "KorvelCache" / "App.exe.0123.PUT"), "package");
  // Exactly one folder is cleared, the old cache, and it is passed with a slash at its end.
  EXPECT_EQ(cleared, std::vector<std::string>{(Root() / "old" / "KorvelCache").string() + "/"});
  // The folder was chosen without a slash at its end; saving adds one.
  EXPECT_EQ(Reloaded().Repository, (Root() / "new").string() + "/");
}

TEST_F(ConfigurationDialogTest, AnInvalidFolderKeepsTheDialogOpen) {
  TfrmConfiguration dialog;
  dialog.show();
  // The field is read-only for the person, but setText still works, so an empty path can be tried.
  dialog.edRepositoryLocation->setText(QString());
  dialog.btnSave->click();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(presenter->Count(), 1u);
  EXPECT_EQ(presenter->Boxes()[0].Text, MessageTexts().RepositoryPathInvalid);
  EXPECT_TRUE(dialog.edRepositoryLocation->text().isEmpty());
}

TEST_F(ConfigurationDialogTest, ClearCacheAsksThenClearsAndCloses) {
  std::vector<std::string> cleared;
  TfrmConfiguration dialog;
  dialog.SetClearCacheProc([&](const std::string& folder) { cleared.push_back(folder); });
  dialog.show();
  // The question is asked and answered inside the click, so the answer must be queued first. No
  // leaves both the dialog and the cache alone.
  presenter->QueueAnswer(IDNO);
  dialog.btnClearFileLocation->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(cleared.empty());

  presenter->QueueAnswer(IDYES);
  dialog.btnClearFileLocation->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(cleared, std::vector<std::string>{GetKorvelCacheDir()});
  // Clearing closes the dialog but does not count as a changed configuration.
  EXPECT_FALSE(dialog.NeedsUpdate());
  EXPECT_EQ(presenter->Boxes().at(0).Text, MessageTexts().ClearCacheQuestion);
}

TEST_F(ConfigurationDialogTest, F10OpensItAndTheWindowFollowsAutomaticChecking) {
  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  TMainController controller(window, timer, dispatcher);
  window.SetController(&controller);
  EXPECT_EQ(window.actConfiguration->shortcut(), QKeySequence(Qt::Key_F10));
  // Automatic checking starts switched on, so taking false first makes both rounds change the
  // setting: off, then on again.
  for (bool autoUpdate : {false, true}) {
    SCOPED_TRACE(autoUpdate);
    auto answer = ModalAnswer::For<TfrmConfiguration>([autoUpdate](TfrmConfiguration* d) {
      d->chkAutoUpdate->setChecked(autoUpdate);
      d->btnSave->click();
    });
    window.actConfiguration->trigger();
    EXPECT_EQ(answer->Answered(), 1);
    // The controller allows an exit only while automatic checking is off, and the start at logon
    // follows the same setting.
    EXPECT_EQ(controller.AllowExit(), !autoUpdate);
    EXPECT_EQ(IsRunAtLogonEnabled(ExecutablePath()), autoUpdate);
    EXPECT_EQ(AppContext::Configuration().AutoUpdate, autoUpdate);
  }
  // The controller is declared after the window and so destroyed before it; without this the
  // window would keep a pointer to a controller that is gone.
  window.SetController(nullptr);
}

TEST_F(ConfigurationDialogTest, AFirstRunLeftOpenEndsThroughTheWindowWhenTheNoticeIsRefused) {
  struct Case {
    bool autoUpdate;
    bool ends;
  } cases[] = {{true, false}, {false, true}};
  // Each round needs a new window and controller, as the first run ends in both and the second
  // also terminates its controller. FirstRun is set again because the round before has saved it as
  // false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoUpdate);
    // The welcome dialog was closed by the keyboard: the first run is still pending.
    AppContext::Configuration().FirstRun = true;
    TQtDispatcher dispatcher;
    TQtRefreshTimer timer;
    TfrmMain window;
    TMainController controller(window, timer, dispatcher);
    window.SetController(&controller);
    controller.GoMode(runBasic);
    // Both handlers wait by dialog type, so the notice can be refused while the configuration
    // dialog is still being dealt with.
    auto notice = ModalAnswer::For<TfrmFirewall>([](TfrmFirewall* d) { d->reject(); });
    auto answer = ModalAnswer::For<TfrmConfiguration>([&](TfrmConfiguration* d) {
      d->chkAutoUpdate->setChecked(c.autoUpdate);
      d->btnSave->click();
    });
    window.actConfiguration->trigger();
    EXPECT_EQ(notice->Answered(), 1);
    // With automatic checking on, the program carries on silently after the refusal; with it off,
    // the controller ends.
    EXPECT_EQ(controller.Terminated(), c.ends);
    if (!c.ends) {
      EXPECT_EQ(controller.AppRunMode(), runSilent);
    }
    EXPECT_FALSE(Reloaded().FirstRun);
    window.SetController(nullptr);
  }
}

}  // namespace
}  // namespace korvel
