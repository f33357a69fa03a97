// Runs closures on the Qt interface thread: the worker monitor's way onto the window.
#pragma once

#include <QObject>

#include <functional>

#include "workers/TDispatcher.h"

namespace korvel {

class TQtDispatcher : public TDispatcher {
 public:
  // Create on the interface thread; jobs run there, in the order they were posted.
  TQtDispatcher();
  // Jobs still queued when the dispatcher goes are dropped, never run.
  ~TQtDispatcher() override;
  // Thread-safe; never blocks.
  void Post(std::function<void()> job) override;

 private:
  QObject m_receiver;
};

}  // namespace korvel
