#include "ui/ProgramEntry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <vector>

#include "app/TMainController.h"
#include "common/ChooseLanguage.h"
#include "common/KvlLogging.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "common/THeadlessPresenter.h"
#include "common/Translate.h"
#include "config/AppContext.h"
#include "platform/HandOverChannel.h"
#include "platform/InstanceLock.h"
#include "startup/HiddenSettings.h"
#include "startup/RunModeArguments.h"
#include "ui/dialogs/TFrmChooseLanguage.h"
#include "ui/THandOverReceiver.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtMessagePresenter.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/dialogs/FirstRunDialogs.h"
#include "ui/dialogs/TQtProxyCredentialsPrompt.h"

namespace korvel {

namespace {

constexpr char kApplicationTitle[] = "KORVEL Connect";

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The error every unexpected failure of a handler ends in: shown, and the client goes on.
void ReportError(const std::exception& error) {
  ShowErrorMessage(error.what(), MessageTexts().ApplicationTitle.empty() ? kApplicationTitle
                                                                         : MessageTexts().ApplicationTitle);
}

}  // namespace

void DeliverHandOver(TMainController& controller, std::int64_t modeValue, bool startupComplete) {
  try {
    controller.HandOver(modeValue, startupComplete);
  } catch (const std::exception& error) {
    ReportError(error);
  }
}

bool HasDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

int RunKorvelUpdater(int argc, char** argv) {
  InitRuntimeFlags();
  const std::vector<std::string> arguments = ArgumentsOf(argc, argv);

  TInstanceLock singleInstance(kSingleInstanceLockName);
  if (!singleInstance.TryAcquire()) {
    if (!InstanceRuntimeFolder().empty()) {
      // Another copy runs: it gets our request, and we are done. No window, no configuration.
      const bool reached = SendHandOver(kHandOverChannelName, HandOverModeValue(arguments));
      LogInfoFmt("Another copy is running: mode %d %s", static_cast<int>(HandOverModeValue(arguments)),
                 std::string(reached ? "handed over to it" : "not handed over, it could not be reached"));
      if (IsSilentUpdateArguments(arguments)) {
        // The request went over as the window's, but the update asked for did not happen: a
        // script must not take that for success.
        std::cerr << kApplicationTitle << ": " << MessageTexts().AnotherCopyUpdateNotDone << "\n";
        LogInfoFmt("Unattended update of %s not done: %s", arguments[0], MessageTexts().AnotherCopyUpdateNotDone);
        return 1;
      }
      if (!reached) std::cerr << kApplicationTitle << ": the running copy could not be reached.\n";
      return 0;
    }
    std::cerr << kApplicationTitle
              << ": no private runtime folder for the single-instance lock; running without it.\n";
  }
  // Listening before anything slow: a second copy started meanwhile waits in the backlog.
  THandOverListener listener(kHandOverChannelName);
  if (singleInstance.IsHeld() && !listener.Listen()) {
    std::cerr << kApplicationTitle << ": other copies cannot hand their requests to this one.\n";
  }

  const bool silentUpdate = IsSilentUpdateArguments(arguments);
  const TRunMode mode = StartRunMode(arguments);
  const bool unattended = mode == runSilentUpdate || mode == runClearCache;
  if (!HasDisplay()) {
    if (!unattended) {
      std::cerr << kApplicationTitle
                << ": no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set). Without "
                   "one only the unattended update and clearing the cache can run.\n";
      LogInfo("No graphical display: only the unattended update and clearing the cache can run");
      return 1;
    }
  }
  // Over ssh or in a script the unattended modes need no screen. Qt is told so on its own
  // command line, not through the environment: the programs we start (the file swapper, and
  // the client it restarts) must still look for a real display.
  static char platformOption[] = "-platform";
  static char offscreenPlatform[] = "offscreen";
  std::vector<char*> qtArguments(argv, argv + argc);
  if (!HasDisplay()) {
    qtArguments.push_back(platformOption);
    qtArguments.push_back(offscreenPlatform);
  }
  int qtArgumentCount = static_cast<int>(qtArguments.size());
  qtArguments.push_back(nullptr);

  QApplication application(qtArgumentCount, qtArguments.data());
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
  // Closing the window usually only hides it to the tray; the controller ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // Nobody can answer a box on a screen nobody sees: there the headless presenter answers at
  // once and writes the text to standard error.
  const QString platform = QGuiApplication::platformName();
  const bool screenless = platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
  std::shared_ptr<TQtMessagePresenter> qtPresenter;
  if (screenless) {
    InstallMessagePresenter(std::make_shared<THeadlessPresenter>());
  } else {
    qtPresenter = std::make_shared<TQtMessagePresenter>();
    InstallMessagePresenter(qtPresenter);
  }

  // Only a person at an interactive start can answer the language question.
  if (!screenless && !unattended) InstallLanguageChooser(std::make_shared<TQtLanguageChooser>());
  if (!silentUpdate) {
    try {
      InitTranslation("", IsRuntimeFlagSet(kTranslationOff));
    } catch (...) {
      // The client runs with the texts as written.
    }
  }
  BuildMessageTexts();

  int exitCode = 0;
  {
    TQtDispatcher dispatcher;
    TQtRefreshTimer timer;
    TfrmMain window;
    if (qtPresenter) qtPresenter->SetMainForm(&window);
    // Only a person at an interactive start on a real screen can answer the first run's
    // questions, or a proxy's request for a log-in.
    const bool interactive = !screenless && !unattended;
    const TFirstRunOutcome firstRun = interactive ? ShowFirstRunDialogs() : TFirstRunOutcome::GoOn;
    std::shared_ptr<TQtProxyCredentialsPrompt> proxyPrompt;
    if (interactive) {
      proxyPrompt = std::make_shared<TQtProxyCredentialsPrompt>();
      InstallProxyCredentialsPrompt(proxyPrompt);
    }
    TInstanceLock runningLock(kRunningLockName);
    {
      TMainController controller(window, timer, dispatcher);
      window.SetController(&controller);
      window.SetCaption(controller.Caption());

      THandOverReceiver receiver(listener, [&](std::int64_t value) {
        DeliverHandOver(controller, value, runningLock.IsHeld());
      });

      // The session manager asks before the session ends, then the application is told to quit.
      const QMetaObject::Connection queryEnd = QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                       [&](QSessionManager&) {
                         DebugTrace("WMQueryEndSession");
                         controller.SetShuttingDown();
                       });
      const QMetaObject::Connection sessionEnd = QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&]() {
        if (controller.Terminated()) return;
        DebugTrace("WMEndSession");
        controller.SetShuttingDown();
        controller.CloseAndTerminate(0);
      });

      try {
        if (firstRun == TFirstRunOutcome::EndProgram) {
          controller.CloseAndTerminate(0);
        } else {
          controller.GoMode(firstRun == TFirstRunOutcome::GoOnSilently ? runSilent : mode,
                            SilentUpdateConfigFromArguments(arguments));
        }
      } catch (const std::exception& error) {
        ReportError(error);
      }
      runningLock.TryAcquire();
      // The one-shot modes may have finished before any event loop ran; exit() does nothing then.
      if (!controller.Terminated()) QApplication::exec();
      QObject::disconnect(queryEnd);
      QObject::disconnect(sessionEnd);
      window.SetController(nullptr);
      // A worker waiting for the log-in dialog must not keep the controller from joining it.
      if (proxyPrompt) proxyPrompt->Close();
      InstallProxyCredentialsPrompt(nullptr);
      exitCode = controller.ExitCode();
    }
    if (qtPresenter) qtPresenter->SetMainForm(nullptr);
  }
  InstallMessagePresenter(nullptr);
  InstallLanguageChooser(nullptr);
  listener.Close();
  singleInstance.Release();
  return exitCode;
}

}  // namespace korvel
