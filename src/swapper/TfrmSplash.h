// The swapper's one window: says what is being replaced, and drives the attempts from its timer.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "swapper/SwapperSteps.h"
#include "swapper/TFileSwap.h"

namespace korvel {

class TfrmSplash : public QWidget {
 public:
  explicit TfrmSplash(TSwapperArguments arguments, QWidget* parent = nullptr);

  // Shows the window unless the client ran silently, then starts the timer. The labels and
  // the stop flag are prepared in either case: a hidden window must replace the file too.
  void Start();

  QLabel* lblDestination = nullptr;
  QLabel* lblSource = nullptr;
  QTimer* tmrProcess = nullptr;

 private:
  void TntFormCreate();
  void FormShow();
  void tmrProcessTimer();
  void AttemptTimer();
  void SetTexts(const std::string& destination, const std::string& source);
  void CentreOnScreen();

  TSwapperArguments m_arguments;
  std::unique_ptr<TFileSwap> m_swap;
  TWrittenFile m_written;
  QTimer* m_attemptTimer = nullptr;
  int m_tickMs = 1000;
  bool m_stop = false;
  bool m_hidden = false;
};

}  // namespace korvel
