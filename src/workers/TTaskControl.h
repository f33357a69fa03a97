// The counted handle by which an owner drives one worker thread (std::shared_ptr<TTaskControl>).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "workers/TaskPayload.h"

namespace korvel {

class TTaskMonitor;
class TWorker;

// Raised by an ordinary send into a channel direction that already holds kChannelCapacity messages.
class TQueueFullError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Handle of one running worker. Made only by CreateTask; every std::shared_ptr copy counts as a
// holder, and when the last one is released the worker is terminated (on the worker's own thread
// it is only told to stop, since a thread cannot wait for itself). A payload may carry a copy so
// that a worker can answer another worker directly. All members are thread-safe.
class TTaskControl {
 public:
  ~TTaskControl();
  TTaskControl(const TTaskControl&) = delete;
  TTaskControl& operator=(const TTaskControl&) = delete;

  // Puts a message into the worker's inbox. Throws TQueueFullError when the inbox is full. After
  // the worker has stopped the message is discarded (its value freed).
  void Send(std::uint16_t msgID, TMessageValue value);

  // As Send, but waits up to `wait` for room; false (the value freed) when none came in time or
  // the worker stopped.
  bool SendWait(std::uint16_t msgID, TMessageValue value, std::chrono::milliseconds wait);

  // Sets the cancellation flag the worker's handlers read between files; never cleared.
  void Cancel();
  bool CancellationRequested() const;

  // Stops the worker (messages still queued in either direction are discarded, and nothing more
  // reaches the owner) and waits, without a time limit, until its thread has ended; then frees
  // the worker object. Wakes the worker from SendToOwnerWait and WaitForMessage. Idempotent and
  // safe from any thread; called on the worker's own thread it only requests the stop.
  void Terminate();

  // True once a stop has been requested or the worker's thread has ended.
  bool Stopped() const;

  // The name given at creation (for logs).
  const std::string& Name() const;

 private:
  friend class TWorker;
  friend class TTaskMonitor;
  friend std::shared_ptr<TTaskControl> CreateTask(std::unique_ptr<TWorker> worker,
                                                  const std::string& name, TTaskMonitor& monitor);

  TTaskControl(std::unique_ptr<TWorker> worker, std::string name, TTaskMonitor& monitor);

  // Thread body: Initialize, handle messages until stopped, Cleanup.
  void Run();
  bool NextMessage(TOmniMessage& message);
  bool WaitForMessage(std::uint16_t msgID, TMessageValue& value);
  void PostToOwner(std::uint16_t msgID, TMessageValue value);
  bool PostToOwnerWait(std::uint16_t msgID, TMessageValue value, std::chrono::milliseconds wait);
  // Called by the monitor on the interface thread; false when the owner queue is empty.
  bool TakeOwnerMessage(TOmniMessage& message);
  // Called when the last counted handle goes away.
  void HandleReleased();
  bool OnOwnThread() const;

  const std::string m_name;
  TTaskMonitor& m_monitor;
  std::unique_ptr<TWorker> m_worker;
  std::thread m_thread;
  std::thread::id m_threadId;
  // The object itself (kept alive by the thread and by pending deliveries) and the counted
  // handle the owners hold; the two have separate counts so that owners alone decide termination.
  std::weak_ptr<TTaskControl> m_self;
  std::weak_ptr<TTaskControl> m_handle;

  mutable std::mutex m_mutex;
  std::condition_variable m_inboxFilled;
  std::condition_variable m_inboxRoom;
  std::condition_variable m_ownerRoom;
  std::deque<TOmniMessage> m_inbox;
  std::deque<TOmniMessage> m_ownerQueue;
  bool m_stop = false;
  bool m_finished = false;
  bool m_terminatedByOwner = false;
  std::atomic<bool> m_cancelled{false};
  std::mutex m_terminateMutex;
};

}  // namespace korvel
