// Delivers the messages workers send to their owner, in order per worker, on the dispatcher's thread.
#pragma once

#include <functional>
#include <memory>

#include "workers/TDispatcher.h"
#include "workers/TTaskControl.h"
#include "workers/TaskPayload.h"

namespace korvel {

// One monitor serves any number of workers. Messages of a worker its owner has terminated are
// no longer delivered. A message whose value the handler leaves in place is freed afterwards.
class TTaskMonitor {
 public:
  explicit TTaskMonitor(TDispatcher& dispatcher);
  ~TTaskMonitor();
  TTaskMonitor(const TTaskMonitor&) = delete;
  TTaskMonitor& operator=(const TTaskMonitor&) = delete;

  // The owner's handler; called on the dispatcher's thread only. Without one, messages are freed.
  std::function<void(TTaskControl& task, TOmniMessage& message)> OnTaskMessage;

 private:
  friend class TTaskControl;
  // Called on the worker thread after it queued one message for its owner.
  void MessageQueued(std::shared_ptr<TTaskControl> task);

  TDispatcher& m_dispatcher;
  // Lets deliveries still queued in the dispatcher notice that the monitor is gone.
  std::shared_ptr<TTaskMonitor*> m_alive;
};

}  // namespace korvel
