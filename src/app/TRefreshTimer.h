// The refresh timer as the controller sees it; the Qt window backs it with a QTimer, tests
// with a manual one they fire themselves.
#pragma once

#include <functional>

namespace korvel {

class TRefreshTimer {
 public:
  virtual ~TRefreshTimer() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  // Called on the interface thread at every tick.
  std::function<void()> OnTick;
};

}  // namespace korvel
