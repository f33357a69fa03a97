#include "ui/TQtRefreshTimer.h"

namespace korvel {

TQtRefreshTimer::TQtRefreshTimer() {
  // Intervals reach twelve hours; a coarse timer is exact enough and lets the system batch
  // wake-ups of a client that sits in the tray all day.
  m_timer.setTimerType(Qt::CoarseTimer);
  QObject::connect(&m_timer, &QTimer::timeout, [this]() {
    if (OnTick) OnTick();
  });
}

void TQtRefreshTimer::Start() { m_timer.start(); }

void TQtRefreshTimer::Stop() { m_timer.stop(); }

bool TQtRefreshTimer::IsRunning() const { return m_timer.isActive(); }

void TQtRefreshTimer::SetInterval(int milliseconds) { m_timer.setInterval(milliseconds); }

int TQtRefreshTimer::Interval() const { return m_timer.interval(); }

}  // namespace korvel
