// Runs closures on the interface thread; the headless form serves tests and windowless runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace korvel {

// Queues a closure to run later on the thread that owns the interface. Post is called from any
// thread and must not block on that thread.
class TDispatcher {
 public:
  virtual ~TDispatcher() = default;
  virtual void Post(std::function<void()> job) = 0;
};

// A dispatcher with its own queue; whichever thread calls ProcessPending or RunUntil is the
// "interface thread". Thread-safe.
class THeadlessDispatcher : public TDispatcher {
 public:
  void Post(std::function<void()> job) override;

  // Runs the jobs queued before the call (not those they post); returns how many ran.
  std::size_t ProcessPending();

  // Runs jobs as they arrive until predicate() holds (true) or timeout passes without it (false).
  // The predicate is checked before the first wait and after every batch of jobs.
  bool RunUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

  // Jobs waiting to run.
  std::size_t PendingCount() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_jobs;
};

}  // namespace korvel
