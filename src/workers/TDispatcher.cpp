/*
 * Collects closures under a mutex and runs them in posting order on the thread that asks for them.
 * Jobs run outside the lock, so a job may itself post.
 */
#include "workers/TDispatcher.h"

namespace korvel {

void THeadlessDispatcher::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_posted.notify_all();
}

std::size_t THeadlessDispatcher::ProcessPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(m_mutex);
    // Jobs posted while the batch runs land in the emptied queue and wait for the next call.
    batch.swap(m_jobs);
  }
  for (auto& job : batch) {
    if (job) job();
  }
  return batch.size();
}

bool THeadlessDispatcher::RunUntil(const std::function<bool()>& predicate,
                                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    ProcessPending();
    if (predicate()) return true;
    std::unique_lock lock(m_mutex);
    if (!m_posted.wait_until(lock, deadline, [this] { return !m_jobs.empty(); })) {
      // ProcessPending takes the same non-recursive mutex, so it must be free first.
      lock.unlock();
      ProcessPending();
      return predicate();
    }
  }
}

std::size_t THeadlessDispatcher::PendingCount() const {
  std::lock_guard lock(m_mutex);
  return m_jobs.size();
}

}  // namespace korvel
