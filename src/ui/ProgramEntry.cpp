#include "ui/ProgramEntry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <strings.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/TMainController.h"
#include "app/TUnattendedOutcome.h"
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
#include "ui/THandOverReceiver.h"
#include "ui/TQtDispatcher.h"
#include "ui/TQtMessagePresenter.h"
#include "ui/TQtRefreshTimer.h"
#include "ui/TfrmMain.h"
#include "ui/dialogs/FirstRunDialogs.h"
#include "ui/dialogs/TFrmChooseLanguage.h"
#include "ui/dialogs/TQtProxyCredentialsPrompt.h"
#include "ui/windowless/TWindowlessView.h"

namespace korvel {

namespace {

constexpr char kApplicationTitle[] = "KORVEL Connect";
constexpr char kProgramName[] = "KorvelUpdater";

int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char stop = 1;
  const ssize_t ignored = ::write(g_stopPipe[1], &stop, 1);
  (void)ignored;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// The error every unexpected failure of a handler ends in: shown, and the client goes on.
void ReportError(const std::exception& error) {
  ShowErrorMessage(error.what(), MessageTexts().ApplicationTitle.empty()
                                     ? kApplicationTitle
                                     : MessageTexts().ApplicationTitle);
}

// Whether the arguments ask for the JSON outcome, also when they break the rule otherwise.
bool AsksForJson(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (argument.size() == 6 && ::strncasecmp(argument.c_str(), "--json", 6) == 0) return true;
  }
  return false;
}

// The JSON outcome of an unattended run that ended before its controller was made.
void PrintEarlyOutcome(const TSilentUpdateConfig& silent, const char* kind,
                       const std::string& message, std::chrono::steady_clock::time_point started) {
  TUnattendedOutcome outcome;
  outcome.Application = silent.ApplicationName;
  outcome.Channel = silent.ServerName;
  outcome.Folder = silent.UpdateLocation;
  outcome.Kind = kind;
  outcome.Message = message;
  outcome.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << OutcomeJson(outcome) << std::endl;
}

// With --wait the unattended update waits for the running copy to end (and with it whatever it
// updates) instead of failing at once; true once it holds the lock.
bool WaitForTheLock(TInstanceLock& singleInstance, const TSilentUpdateConfig& silent) {
  constexpr auto kPollInterval = std::chrono::milliseconds(100);
  const auto started = std::chrono::steady_clock::now();
  if (silent.Talk == TUnattendedTalk::Verbose) {
    std::cerr << kApplicationTitle << ": another copy is running; waiting for it to end\n";
  }
  for (;;) {
    if (singleInstance.TryAcquire()) return true;
    if (silent.WaitSeconds >= 0 &&
        std::chrono::steady_clock::now() - started >= std::chrono::seconds(silent.WaitSeconds)) {
      return false;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

// A second copy hands its request to the running one: the exit code when this copy is done,
// nothing when it runs itself (it holds the lock, or there is no folder to hold one in).
std::optional<int> HandOverToRunningCopy(TInstanceLock& singleInstance,
                                         const TCommandLine& commandLine,
                                         const std::vector<std::string>& arguments) {
  const auto started = std::chrono::steady_clock::now();
  if (singleInstance.TryAcquire()) return std::nullopt;
  if (InstanceRuntimeFolder().empty()) {
    std::cerr << kApplicationTitle
              << ": no private runtime folder for the single-instance lock; running without it.\n";
    return std::nullopt;
  }
  const bool silentUpdate = commandLine.Mode == runSilentUpdate;
  if (silentUpdate && commandLine.Silent.Wait) {
    if (WaitForTheLock(singleInstance, commandLine.Silent)) return std::nullopt;
  } else {
    // Another copy runs: it gets our request, and we are done. No window, no configuration.
    const std::int64_t mode = HandOverModeValue(arguments);
    const bool reached = SendHandOver(kHandOverChannelName, mode);
    LogInfoFmt(
        "Another copy is running: mode %d %s", static_cast<int>(mode),
        std::string(reached ? "handed over to it" : "not handed over, it could not be reached"));
    if (!silentUpdate) {
      if (!reached) std::cerr << kApplicationTitle << ": the running copy could not be reached.\n";
      return 0;
    }
  }
  // The update asked for did not happen: a script must not take that for success.
  const std::string& text = MessageTexts().AnotherCopyUpdateNotDone;
  std::cerr << kApplicationTitle << ": " << text << "\n";
  LogInfoFmt("Unattended update of %s not done: %s", commandLine.Silent.ApplicationName, text);
  if (commandLine.Silent.Json)
    PrintEarlyOutcome(commandLine.Silent, ErrorKind::kBusy, text, started);
  return 1;
}

// Nobody can answer a box on a screen nobody sees: there the headless presenter answers at
// once and writes the text to standard error. Returns the Qt presenter when it is the one.
std::shared_ptr<TQtMessagePresenter> InstallPresenter(bool screenless) {
  if (screenless) {
    InstallMessagePresenter(std::make_shared<THeadlessPresenter>());
    return nullptr;
  }
  auto qtPresenter = std::make_shared<TQtMessagePresenter>();
  InstallMessagePresenter(qtPresenter);
  return qtPresenter;
}

// The language and every message text, before the first window or box.
// The toolkit set every locale category from the environment, so a German system would write
// "0,089" into the JSON outcome and the logs. Figures are written in dot notation; where a person
// reads one, the decimal mark follows the language the client speaks, not the system's.
void KeepFiguresInDotNotation() { std::setlocale(LC_NUMERIC, "C"); }

void PrepareTexts(bool interactive, bool silentUpdate) {
  // Only a person at an interactive start can answer the language question.
  if (interactive) InstallLanguageChooser(std::make_shared<TQtLanguageChooser>());
  if (!silentUpdate) {
    try {
      InitTranslation("", IsRuntimeFlagSet(kTranslationOff));
    } catch (...) {
      // The client runs with the texts as written.
    }
  }
  BuildMessageTexts();
}

// The session manager asks before the session ends, then the application is told to quit.
std::array<QMetaObject::Connection, 2> FollowSessionEnd(QApplication& application,
                                                        TMainController& controller) {
  const QMetaObject::Connection queryEnd =
      QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                       [&controller](QSessionManager&) {
                         DebugTrace("WMQueryEndSession");
                         controller.SetShuttingDown();
                       });
  const QMetaObject::Connection sessionEnd =
      QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [&controller]() {
        if (controller.Terminated()) return;
        DebugTrace("WMEndSession");
        controller.SetShuttingDown();
        controller.CloseAndTerminate(0);
      });
  return {queryEnd, sessionEnd};
}

// Puts the controller into the mode asked for, or ends it when the first run's questions said so.
void StartMode(TMainController& controller, TFirstRunOutcome firstRun, TRunMode mode,
               const std::vector<std::string>& arguments) {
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
}

// The controller on its view from the start of the mode until the mode ends; returns the
// controller's exit code. attach hears of the controller once it exists, and of nullptr before
// it goes.
int RunController(TMainView& view, THandOverListener& listener, TFirstRunOutcome firstRun,
                  TRunMode mode, const std::vector<std::string>& arguments,
                  const std::function<void(TMainController*)>& attach) {
  TQtDispatcher dispatcher;
  TQtRefreshTimer timer;
  TInstanceLock runningLock(kRunningLockName);
  TMainController controller(view, timer, dispatcher);
  attach(&controller);
  THandOverReceiver receiver(listener, [&](std::int64_t value) {
    DeliverHandOver(controller, value, runningLock.IsHeld());
  });
  StartMode(controller, firstRun, mode, arguments);
  runningLock.TryAcquire();
  // The one-shot modes may have finished before any event loop ran; exit() does nothing then.
  if (!controller.Terminated()) QCoreApplication::exec();
  attach(nullptr);
  return controller.ExitCode();
}

// The window and its controller, from the first run's questions until the mode ends; returns
// the controller's exit code.
int RunMainWindow(QApplication& application, THandOverListener& listener, TRunMode mode,
                  const std::vector<std::string>& arguments, bool interactive,
                  const std::shared_ptr<TQtMessagePresenter>& qtPresenter) {
  TfrmMain window;
  if (qtPresenter) qtPresenter->SetMainForm(&window);
  // Only a person at an interactive start on a real screen can answer the first run's
  // questions, or a proxy's request for a log-in.
  const TFirstRunOutcome firstRun = interactive ? ShowFirstRunDialogs() : TFirstRunOutcome::GoOn;
  std::shared_ptr<TQtProxyCredentialsPrompt> proxyPrompt;
  if (interactive) {
    proxyPrompt = std::make_shared<TQtProxyCredentialsPrompt>();
    InstallProxyCredentialsPrompt(proxyPrompt);
  }
  std::array<QMetaObject::Connection, 2> sessionEnd;
  const int exitCode =
      RunController(window, listener, firstRun, mode, arguments, [&](TMainController* controller) {
        window.SetController(controller);
        if (controller != nullptr) {
          window.SetCaption(controller->Caption());
          sessionEnd = FollowSessionEnd(application, *controller);
          return;
        }
        for (const QMetaObject::Connection& connection : sessionEnd)
          QObject::disconnect(connection);
        // A worker waiting for the log-in dialog must not keep the controller from joining it.
        if (proxyPrompt) proxyPrompt->Close();
        InstallProxyCredentialsPrompt(nullptr);
      });
  if (qtPresenter) qtPresenter->SetMainForm(nullptr);
  return exitCode;
}

// The unattended modes, and anything over ssh or in a script, run without a screen: the
// controller on a view that draws nothing, in an application without a window system. Boxes
// become lines on standard error.
int RunWindowless(int argc, char** argv, THandOverListener& listener, TRunMode mode,
                  const std::vector<std::string>& arguments, bool silentUpdate) {
  int count = argc;  // kept by reference, as above
  QCoreApplication application(count, argv);
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  KeepFiguresInDotNotation();
  // The toolkit took the messages' language from the environment; the unattended update speaks
  // English throughout, the system's error texts included, as its own texts are never translated.
  if (silentUpdate) std::setlocale(LC_MESSAGES, "C");
  InstallPresenter(true);
  PrepareTexts(false, silentUpdate);
  TWindowlessView view;
  TMainController* running = nullptr;
  // A script's kill or a Ctrl-C cancels the update, which rolls back, instead of cutting it off
  // between two files; the signal only writes a byte, the loop does the rest.
  std::unique_ptr<QSocketNotifier> stopNotifier;
  if (silentUpdate && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    stopNotifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [&running] {
      char drained[16];
      while (::read(g_stopPipe[0], drained, sizeof drained) > 0) {
      }
      if (running != nullptr) running->CancelUnattendedRun();
    });
  }
  return RunController(view, listener, TFirstRunOutcome::GoOn, mode, arguments,
                       [&view, &running](TMainController* controller) {
                         view.SetController(controller);
                         running = controller;
                       });
}

// With a display: the toolkit's application and the window, for a person to use.
int RunWithWindow(int argc, char** argv, THandOverListener& listener, TRunMode mode,
                  const std::vector<std::string>& arguments) {
  // The application keeps a reference to the count, which must outlive it.
  int count = argc;
  QApplication application(count, argv);
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
  KeepFiguresInDotNotation();
  // No display name: the toolkit would append it to every window title ("… — KORVEL Connect"),
  // and each window's caption already says all it should.
  // Closing the window usually only hides it to the tray; the controller ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  const QString platform = QGuiApplication::platformName();
  const bool screenless =
      platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
  const std::shared_ptr<TQtMessagePresenter> qtPresenter = InstallPresenter(screenless);
  const bool interactive = !screenless;
  PrepareTexts(interactive, false);
  return RunMainWindow(application, listener, mode, arguments, interactive, qtPresenter);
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
  const TCommandLine commandLine = ParseCommandLine(arguments);
  // Before any lock or window: a script that got its arguments wrong hears it at once, and no
  // folder is made after a mistyped flag.
  if (!commandLine.UsageError.empty()) {
    std::cerr << kProgramName << ": " << commandLine.UsageError << "\n" << ShortUsage(kProgramName);
    LogInfoFmt("Usage error: %s", commandLine.UsageError);
    if (AsksForJson(arguments)) {
      PrintEarlyOutcome(commandLine.Silent, ErrorKind::kUsage, commandLine.UsageError,
                        std::chrono::steady_clock::now());
    }
    return kUsageExitCode;
  }

  TInstanceLock singleInstance(kSingleInstanceLockName);
  const std::optional<int> handedOver =
      HandOverToRunningCopy(singleInstance, commandLine, arguments);
  if (handedOver) return *handedOver;
  // Listening before anything slow: a second copy started meanwhile waits in the backlog.
  THandOverListener listener(kHandOverChannelName);
  if (singleInstance.IsHeld() && !listener.Listen()) {
    std::cerr << kApplicationTitle << ": other copies cannot hand their requests to this one.\n";
  }

  const TRunMode mode = commandLine.Mode;
  const bool silentUpdate = mode == runSilentUpdate;
  const bool unattended = mode == runSilentUpdate || mode == runClearCache;
  if (!HasDisplay() && !unattended) {
    std::cerr << kApplicationTitle
              << ": no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set). Without "
                 "one only the unattended update and clearing the cache can run.\n";
    LogInfo("No graphical display: only the unattended update and clearing the cache can run");
    return 1;
  }

  // A one-job run never touches the window system, whatever DISPLAY says: a box there would
  // wait for an OK that no script gives, and a display that went away must not kill the job.
  const int exitCode = HasDisplay() && !unattended
                           ? RunWithWindow(argc, argv, listener, mode, arguments)
                           : RunWindowless(argc, argv, listener, mode, arguments, silentUpdate);
  InstallMessagePresenter(nullptr);
  InstallLanguageChooser(nullptr);
  listener.Close();
  singleInstance.Release();
  return exitCode;
}

}  // namespace korvel
