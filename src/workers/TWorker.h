// Base class of every worker: handlers keyed by message number, run on the worker's own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "workers/TTaskControl.h"
#include "workers/TaskPayload.h"

namespace korvel {

class TTaskMonitor;

// A worker handles its inbox one message at a time, in arrival order; a number without a handler
// is ignored. An exception escaping a handler (a TMessageValueError for a value of the wrong
// kind, for instance) is logged and ends this worker only. Everything here runs on the worker
// thread, except the constructor and destructor.
class TWorker {
 public:
  virtual ~TWorker();
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  // Run on the worker thread before the first message and after the last one.
  virtual void Initialize() {}
  virtual void Cleanup() {}

 protected:
  TWorker() = default;

  // Registers the handler of one message number; call it in the constructor.
  void Handle(std::uint16_t msgID, std::function<void(TMessageValue&)> handler);

  // This worker's own control (cancellation flag, name).
  TTaskControl& Task();

  // A counted handle of this worker, for payloads that must bring an answer back here; null when
  // no owner holds one any more.
  std::shared_ptr<TTaskControl> TaskHandle();

  // Sends a message to the owner; throws TQueueFullError when the owner queue is full.
  void SendToOwner(std::uint16_t msgID, TMessageValue value);

  // Sends with a wait of at most `wait` for room; false (value freed) when none came or the
  // worker is being stopped. Used for progress reports, which may be dropped.
  bool SendToOwnerWait(std::uint16_t msgID, TMessageValue value, std::chrono::milliseconds wait);

  // Blocks until a message numbered msgID arrives in the inbox and moves its value out; other
  // messages stay queued in their order. False when the worker is being stopped.
  bool WaitForMessage(std::uint16_t msgID, TMessageValue& value);

  // True once the owner has asked the worker to stop; long loops should end early.
  bool StopRequested() const;

 private:
  friend class TTaskControl;
  void Dispatch(TOmniMessage& message);

  std::unordered_map<std::uint16_t, std::function<void(TMessageValue&)>> m_handlers;
  TTaskControl* m_task = nullptr;
};

// Starts the worker on a thread of its own and returns the first handle. Messages it sends to
// its owner reach monitor.OnTaskMessage on the dispatcher's thread. The monitor (and its
// dispatcher) must outlive the worker: terminate every task before freeing them.
std::shared_ptr<TTaskControl> CreateTask(std::unique_ptr<TWorker> worker, const std::string& name,
                                         TTaskMonitor& monitor);

}  // namespace korvel
