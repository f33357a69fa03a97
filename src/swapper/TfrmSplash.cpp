/*
 * Runs the replacement of one file from Qt timers and shows its progress in a small frameless
 * window. Start calls FormShow, which creates the TFileSwap and sets m_stop, before it starts
 * tmrProcess, because the timer handlers read both. The one tick of tmrProcess either schedules
 * the exit for missing arguments or starts m_attemptTimer, which repeats until TFileSwap reports
 * an end. Success launches the target and exits with 0; the other endings show a text for some
 * ticks and exit with 1.
 */
#include "swapper/TfrmSplash.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

#include "common/KvlLogging.h"
#include "common/ShellTools.h"

namespace korvel {

namespace {

constexpr int kClientWidth = 564;
constexpr int kClientHeight = 73;
// Ticks to leave a final text on screen before the program ends.
constexpr int kMissingParametersTicks = 3;
constexpr int kFailureTicks = 5;

constexpr const char* kReplacing = "Replacing";
constexpr const char* kWith = "With";
constexpr const char* kMissingParameters = "Not all parameters have been specified.";
constexpr const char* kDone = "Done. Recalling the Korvel Updater application.";
constexpr const char* kFailure = "Update failure. Please contact Korvel support.";

}  // namespace

TfrmSplash::TfrmSplash(TSwapperArguments arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_arguments(std::move(arguments)) {
  setObjectName("frmSplash");
  setWindowTitle("frmSplash");
  setFixedSize(kClientWidth, kClientHeight);

  lblDestination = new QLabel(QString::fromUtf8(SwapperText(kReplacing)), this);
  lblDestination->setObjectName("lblDestination");
  lblDestination->setGeometry(8, 15, kClientWidth - 16, 20);
  lblSource = new QLabel(QString::fromUtf8(SwapperText(kWith)), this);
  lblSource->setObjectName("lblSource");
  lblSource->setGeometry(8, 44, kClientWidth - 16, 20);

  m_tickMs = SwapperTickMs();
  tmrProcess = new QTimer(this);
  tmrProcess->setObjectName("tmrProcess");
  // Single shot, because tmrProcessTimer starts m_attemptTimer and a repeated start would reset
  // that timer's countdown each time.
  tmrProcess->setSingleShot(true);
  tmrProcess->setInterval(m_tickMs);
  QObject::connect(tmrProcess, &QTimer::timeout, this, [this] { tmrProcessTimer(); });

  m_attemptTimer = new QTimer(this);
  m_attemptTimer->setInterval(m_tickMs);
  QObject::connect(m_attemptTimer, &QTimer::timeout, this, [this] { AttemptTimer(); });

  TntFormCreate();
}

void TfrmSplash::Start() {
  FormShow();
  if (!m_hidden) {
    CentreOnScreen();
    show();
  }
  tmrProcess->start();
}

void TfrmSplash::TntFormCreate() { m_hidden = m_arguments.Silent; }

void TfrmSplash::FormShow() {
  // The attempt reads m_arguments when it runs, not now, and passes m_written on by pointer, so
  // AttemptTimer can later check the target against it.
  m_swap = std::make_unique<TFileSwap>(
      [this] { return TryReplaceFile(m_arguments.Target, m_arguments.Source, &m_written); });
  if (m_arguments.Complete()) {
    SetTexts(std::string(kReplacing) + " " + m_arguments.Target,
             std::string(kWith) + " " + m_arguments.Source);
    m_stop = false;
    LogInfoFmt("Replacing %s with %s", m_arguments.Target, m_arguments.Source);
  } else {
    SetTexts("", kMissingParameters);
    LogInfo(kMissingParameters);
    m_stop = true;
  }
}

void TfrmSplash::tmrProcessTimer() {
  if (m_stop) {
    // Counted in ticks, so the delay scales with the timers: at 1000 ms a tick the text stays for
    // 3000 ms.
    QTimer::singleShot(kMissingParametersTicks * m_tickMs, [] { QCoreApplication::exit(1); });
    return;
  }
  // One attempt per tick keeps the window painted while the client is still ending.
  m_attemptTimer->start();
}

void TfrmSplash::AttemptTimer() {
  // The first attempt comes two ticks after Start, one for each timer. If all fail, the 100th
  // comes at about tick 101.
  const TSwapOutcome outcome = m_swap->AttemptOnce();
  if (outcome == TSwapOutcome::swPending) return;
  // Stopped before either ending: AttemptOnce repeats its final outcome, so further ticks during
  // the failure delay would log again and queue more exits.
  m_attemptTimer->stop();
  if (outcome == TSwapOutcome::swReplaced && IsStillWrittenFile(m_arguments.Target, m_written)) {
    SetTexts("", kDone);
    const int launched = ShellLaunch(m_arguments.Target, RestartParameters(m_arguments.Silent));
    // The launch result follows the shell convention: above 32 the program was started.
    LogInfoFmt("Replaced %s after %d attempt(s); restart launch result %d", m_arguments.Target,
               m_swap->Attempts(), launched);
    QCoreApplication::exit(0);
    return;
  }
  // Given up, or the file we wrote was swapped before the start: nothing is started.
  LogInfoFmt("%s was not replaced after %d attempt(s)%s: %s", m_arguments.Target, m_swap->Attempts(),
             std::string(outcome == TSwapOutcome::swReplaced ? " (replaced, then changed by someone else)" : ""),
             std::string(kFailure));
  SetTexts("", kFailure);
  QTimer::singleShot(kFailureTicks * m_tickMs, [] { QCoreApplication::exit(1); });
}

void TfrmSplash::SetTexts(const std::string& destination, const std::string& source) {
  lblDestination->setText(QString::fromUtf8(SwapperText(destination)));
  lblSource->setText(QString::fromUtf8(SwapperText(source)));
}

void TfrmSplash::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame(QPoint(0, 0), size());
  // For an available area of 1920 x 1040 at 0,0 the centre is 959,519, which puts the 564 x 73
  // window at 678,483.
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

}  // namespace korvel
