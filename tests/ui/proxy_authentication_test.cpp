/*
 * Tests the log-in to a proxy at three levels: the dialog alone, the prompt that lets a worker
 * thread wait for that dialog, and a whole refresh through a running tinyproxy to a local HTTP
 * server. In the last case the proxy's demand reaches the installed prompt, the prompt opens the
 * dialog on the interface thread, and a ModalAnswer plays the person. The proxy object and the
 * installed prompt outlast a single test, so the fixture sets them up afresh and clears them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ModalAnswer.h"
#include "app/TMainController.h"
#include "servers/TKorvelServer.h"
#include "servers/TKorvelServerManager.h"
#include "support/TestHttpServer.h"
#include "support/TinyproxyServer.h"
#include "transfer/TProxyServer.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/dialogs/TFrmProxyAuthentication.h"
#include "ui/dialogs/TQtProxyCredentialsPrompt.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::ModalAnswer;
using test::TinyproxyServer;

// Types with key events, which add to whatever a field already holds, so both fields must be empty
// when this is called.
void LogIn(TFrmProxyAuthentication* dialog, const char* user, const char* password) {
  QTest::keyClicks(dialog->edUserName, QString::fromLatin1(user));
  QTest::keyClicks(dialog->edPassword, QString::fromLatin1(password));
  dialog->btnOK->click();
}

TEST(TFrmProxyAuthentication, LogInNeedsBothFieldsAndNamesTheProxy) {
  test::TestApplication();
  TFrmProxyAuthentication dialog("proxy.example:3128");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("KORVEL Connect"));
  EXPECT_TRUE(dialog.lbInfo->text().contains("proxy.example:3128"));
  EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("&Log in"));

  QTest::keyClicks(dialog.edUserName, "someone");
  // Focus is moved to the password on purpose: the check below then proves that the refused click
  // itself sent it back to the user name, although the password is the empty field.
  dialog.edPassword->setFocus();
  dialog.btnOK->click();
  EXPECT_TRUE(dialog.isVisible()) << "a missing password keeps the dialog open";
  EXPECT_EQ(dialog.focusWidget(), dialog.edUserName);

  // The blanks around the password must survive, since they may be part of it.
  QTest::keyClicks(dialog.edPassword, " secret ");
  dialog.btnOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Username(), "someone");
  EXPECT_EQ(dialog.Password(), " secret ");
}

TEST(TQtProxyCredentialsPrompt, AWorkerWaitsForTheDialogOnTheInterfaceThread) {
  test::TestApplication();
  TQtProxyCredentialsPrompt prompt;
  std::string user, password;
  std::thread::id dialogThread;
  auto answer = ModalAnswer::For<TFrmProxyAuthentication>([&](TFrmProxyAuthentication* d) {
    dialogThread = std::this_thread::get_id();
    LogIn(d, "korvel", "s3cret");
  });
  // Polled by this thread while the worker runs, hence atomic. The two strings are plain and are
  // read only after the join.
  std::atomic<bool> done{false};
  std::thread worker([&]() {
    prompt.Ask(user, password);
    done = true;
  });
  // Events have to be processed before the join: the worker is blocked in Ask until this thread
  // has shown the dialog, so joining first would hang.
  EXPECT_TRUE(test::ProcessEventsUntil([&]() { return done.load(); }));
  worker.join();
  EXPECT_EQ(dialogThread, std::this_thread::get_id());
  EXPECT_EQ(user, "korvel");
  EXPECT_EQ(password, "s3cret");
}

TEST(TQtProxyCredentialsPrompt, ClosingReleasesAWaitingWorkerAsDismissed) {
  test::TestApplication();
  TQtProxyCredentialsPrompt prompt;
  // Filled beforehand, so the checks below prove that a dismissed question empties both values and
  // does not merely leave them alone.
  std::string user = "old", password = "old";
  // No events run here, so the dialog never comes up; only Close can end the wait.
  std::thread worker([&]() { prompt.Ask(user, password); });
  // Gives the worker time to reach its wait inside Ask before Close is called.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  prompt.Close();
  worker.join();
  EXPECT_EQ(user, "");
  EXPECT_EQ(password, "");
  // The question posted by the worker is still queued at this point. Running the loop now would
  // bring up its dialog if Close had not cancelled it.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr)
      << "the posted dialog is dropped after Close";
}

// The window's refresh through a proxy that demands a log-in, with the window's own prompt.
class ProxyRefreshTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    ASSERT_TRUE(fs::exists(TinyproxyServer::kProgram))
        << "tinyproxy is required for the proxy tests";
    catalogue = test::ReadTextFile(test::TestDataPath("catalogue/KorvelApps.xml"));
    // Answers every path: the catalogue when the name is in it, otherwise a news feed without
    // items, so the probe and the feeds succeed too. The handler holds its own copy of the text.
    server.Server.Get(R"(/(.*))", [text = catalogue](const httplib::Request& request,
                                                     httplib::Response& response) {
      if (request.path.find("KorvelApps.xml") != std::string::npos) {
        response.set_content(text, "text/xml");
      } else {
        response.set_content(
            "<?xml version=\"1.0\"?><rss "
            "version=\"2.0\"><channel><title>News</title></channel></rss>",
            "text/xml");
      }
    });
    server.Start();
    ASSERT_TRUE(proxy.Start()) << "tinyproxy did not start";
    SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
    SetVariable("KORVEL_DEFAULT_SERVER_URL", server.Url("/updater/"));
    SetVariable("KORVEL_SITE_URL", server.Url("/"));
    SetVariable("KORVEL_PROBE_URL", server.Url("/probe"));
    // Leaves http_proxy as the one setting in force. An inherited no_proxy could exempt the local
    // server, and the requests would then go round tinyproxy.
    for (const char* name : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
      SetVariable(name, std::nullopt);
    SetVariable("http_proxy", proxy.Url());
    // Comes before the controller is built, so that no log-in kept from an earlier test answers
    // for this one.
    TProxyServer::ResetInstanceForTesting();
    InstallProxyCredentialsPrompt(prompt);
    controller = std::make_unique<TMainController>(window, timer, dispatcher);
    window.SetController(controller.get());
    controller->GoMode(runBasic);
  }
  void TearDown() override {
    window.SetController(nullptr);
    // Releases a worker that may still be waiting in Ask before the controller goes, as no events
    // are processed here to bring up its dialog.
    prompt->Close();
    controller.reset();
    InstallProxyCredentialsPrompt(nullptr);
    TProxyServer::ResetInstanceForTesting();
    window.hide();
    test::UiTest::TearDown();
  }
  // The Refresh action, until its catalogue batch has been handled.
  void Refresh() {
    controller->Refresh();
    EXPECT_TRUE(test::ProcessEventsUntil(
        [this]() { return controller->KorvelServerManager().RunState() == rsStandby; }));
  }
  int ProxyFailureBoxes() const {
    // A search from position 0 backwards can match only at the very start, so a box counts when
    // its text begins with the warning. Each comparison adds 1 or 0.
    int count = 0;
    // The warning goes on to name the server's address and what it answered.
    for (const TRecordedBox& box : presenter->Boxes())
      count += box.Text.rfind(MessageTexts().ProxyConnectionFailed, 0) == 0;
    return count;
  }

  std::string catalogue;
  test::TestHttpServer server;
  TinyproxyServer proxy{Root()};
  // Shared with the installed prompt; the test keeps its own handle to be able to call Close.
  std::shared_ptr<TQtProxyCredentialsPrompt> prompt = std::make_shared<TQtProxyCredentialsPrompt>();
  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TfrmMain window;
  // Declared after the window, timer and dispatcher it is built from, so it is also destroyed
  // before them.
  std::unique_ptr<TMainController> controller;
};

TEST_F(ProxyRefreshTest, TheRightLogInFetchesTheCatalogue) {
  auto answer = ModalAnswer::For<TFrmProxyAuthentication>(
      [](TFrmProxyAuthentication* d) {
        LogIn(d, TinyproxyServer::kUser, TinyproxyServer::kPassword);
      },
      true);
  Refresh();
  // The answer is set to serve further dialogs as well, so a count of 1 shows that a correct
  // log-in is asked for once.
  EXPECT_EQ(answer->Answered(), 1);
  // The streamed text is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(presenter->Boxes().empty()) << presenter->Boxes().front().Text;
  // The catalogue came through the proxy and is the server's file.
  EXPECT_EQ(server.Hits("/updater/KorvelApps.xml"), 1);
  ASSERT_FALSE(controller->KorvelServerManager().KorvelServers().empty());
  EXPECT_EQ(test::ReadTextFile(controller->KorvelServerManager().KorvelServers()[0]->AppXml()),
            catalogue);
}

TEST_F(ProxyRefreshTest, AWrongPasswordOrCancelEndsInTheProxyFailureAndTheNextRefreshAsksAgain) {
  struct Case {
    const char* name;
    std::function<void(TFrmProxyAuthentication*)> answer;
  } cases[] = {
      {"wrong password",
       [](TFrmProxyAuthentication* d) { LogIn(d, TinyproxyServer::kUser, "wrong"); }},
      {"cancel", [](TFrmProxyAuthentication* d) { d->btnCancel->click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the log-in the previous one left behind and with no recorded boxes,
    // so its counts begin at 0.
    TProxyServer::ResetInstanceForTesting();
    presenter->Clear();
    auto answer = ModalAnswer::For<TFrmProxyAuthentication>(c.answer, true);
    Refresh();
    EXPECT_EQ(ProxyFailureBoxes(), 1);
    // The proxy still refuses what was given, so the next refresh asks once more instead of
    // failing with the same refused log-in until the client is restarted.
    Refresh();
    // The boxes are not cleared between the two refreshes, so the count runs from 1 to 2.
    EXPECT_EQ(ProxyFailureBoxes(), 2);
    EXPECT_EQ(answer->Answered(), 2);
    // Stays at 0 across both cases, because the proxy turns the request away before it reaches the
    // server.
    EXPECT_EQ(server.Hits("/updater/KorvelApps.xml"), 0);
  }
}

}  // namespace
}  // namespace korvel
