// The one QApplication of the ui tests (offscreen) and the fixture for windows that talk to a
// real controller in a hermetic environment with no server and no network.
#pragma once

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/ParametersParser.h"
#include "common/TRecordingPresenter.h"
#include "config/AppContext.h"
#include "platform/KnownFolders.h"
#include "startup/HiddenSettings.h"
#include "support/TestEnvironment.h"

namespace korvel::test {

inline QApplication*& TestApplicationPointer() {
  static QApplication* application = nullptr;
  return application;
}

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  QApplication*& application = TestApplicationPointer();
  if (application == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The tests link the web engine themselves, whose start-up set-up wants this first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    application = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  return *application;
}

// Ends the application before the process exits: a web engine still running while the
// program's static objects are destroyed crashes in its own threads.
inline void DestroyTestApplication() {
  QApplication*& application = TestApplicationPointer();
  if (application == nullptr) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete application;
  application = nullptr;
}

// Runs the event loop until done() holds; false when it still does not after a generous while
// (a hang guard only: no test depends on how long anything takes).
inline bool ProcessEventsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class UiTest : public HermeticTest {
 protected:
  void SetUp() override {
    TestApplication();
    SetVariable("KORVEL_TEST_CONNECTION_STATE", "absent");
    // A port nobody listens on: nothing is ever fetched.
    SetVariable("KORVEL_DEFAULT_SERVER_URL", "http://127.0.0.1:9/");
    SetSharedCacheRootForTesting((Root() / "shared").string() + "/");
    SetRuntimeFlagsFolderForTesting((Root() / "Toggles").string() + "/");
    TParametersParser::ReplaceForTesting({"--AUTOREFRESH_OFF"});
    ResetStartFlagsForTesting();
    AppContext::FreeConfiguration();
    BuildMessageTexts();
    presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(presenter);
  }
  void TearDown() override {
    InstallMessagePresenter(nullptr);
    TParametersParser::ResetForTesting();
    SetSharedCacheRootForTesting("");
    SetRuntimeFlagsFolderForTesting("");
    ResetStartFlagsForTesting();
    AppContext::FreeConfiguration();
  }

  std::shared_ptr<TRecordingPresenter> presenter;
};

}  // namespace korvel::test
