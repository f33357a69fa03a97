// The refresh timer over a QTimer; ticks arrive on the interface thread.
#pragma once

#include <QTimer>

#include "app/TRefreshTimer.h"

namespace korvel {

class TQtRefreshTimer : public TRefreshTimer {
 public:
  TQtRefreshTimer();
  void Start() override;
  void Stop() override;
  bool IsRunning() const override;
  // A running timer starts counting the new interval afresh.
  void SetInterval(int milliseconds) override;
  int Interval() const override;

 private:
  QTimer m_timer;
};

}  // namespace korvel
