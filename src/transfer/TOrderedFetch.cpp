/*
 * Two threads claim entries from one shared counter, fetch with the mutex released and store each
 * outcome under its index. Take hands out the outcome asked for and fetches other entries itself
 * while that one is pending. Each stored outcome wakes the waiting thread, as it may be the
 * awaited one or free a target.
 */
#include "transfer/TOrderedFetch.h"

#include <utility>

namespace korvel {

TOrderedFetch::TOrderedFetch(std::size_t count, THttpClient& client, std::recursive_mutex& lock,
                             TFetch fetch, TTargetOf targetOf, std::function<bool()> stopping,
                             std::function<bool()> ended)
    : m_count(count),
      m_clients{&client, &m_helperClient},
      m_locks{&lock, &m_helperLock},
      m_fetch(std::move(fetch)),
      m_targetOf(std::move(targetOf)),
      m_stopping(std::move(stopping)) {
  if (m_count < 2) return;
  m_helperClient.SetAbortCheck(
      [this, ended = std::move(ended)] { return m_ending.load() || ended(); });
  // Started last, because the helper uses the other members at once.
  m_helper = std::thread([this] { RunHelper(); });
}

TOrderedFetch::~TOrderedFetch() {
  {
    std::lock_guard guard(m_mutex);
    // Set under the mutex so that the helper cannot miss the wake-up between its check and its
    // wait.
    m_ending = true;
  }
  m_changed.notify_all();
  if (m_helper.joinable()) m_helper.join();
}

TFetchOutcome TOrderedFetch::Take(std::size_t index) {
  std::unique_lock held(m_mutex);
  for (;;) {
    if (const auto found = m_settled.find(index); found != m_settled.end()) {
      TSettled settled = std::move(found->second);
      m_settled.erase(found);
      if (settled.Error) std::rethrow_exception(settled.Error);
      return settled.Outcome;
    }
    if (const std::optional<std::size_t> claimed = ClaimLocked(kOwn)) {
      // The claimed entry may be a later one than index, so the loop looks again.
      FetchUnlocked(*claimed, kOwn, held);
    } else {
      m_changed.wait(held);
    }
  }
}

void TOrderedFetch::RunHelper() {
  std::unique_lock held(m_mutex);
  try {
    while (!m_ending && !m_ended && m_next < m_count && !m_stopping()) {
      if (const std::optional<std::size_t> claimed = ClaimLocked(kHelper)) {
        FetchUnlocked(*claimed, kHelper, held);
      } else {
        m_changed.wait(held);
      }
    }
  } catch (...) {
    // Nothing was taken when claiming failed: the worker's own connection fetches the rest.
  }
}

std::optional<std::size_t> TOrderedFetch::ClaimLocked(TConnection connection) {
  if (m_ended || m_next >= m_count) return std::nullopt;
  std::string target = m_targetOf(m_next);
  // An empty target never conflicts, since "" also marks an idle connection.
  if (!target.empty() && target == m_fetching[1 - connection]) return std::nullopt;
  m_fetching[connection] = std::move(target);
  return m_next++;
}

void TOrderedFetch::FetchUnlocked(std::size_t index, TConnection connection,
                                  std::unique_lock<std::mutex>& held) {
  held.unlock();
  TSettled settled;
  try {
    settled.Outcome = m_fetch(index, *m_clients[connection], *m_locks[connection]);
  } catch (...) {
    settled.Error = std::current_exception();
  }
  held.lock();
  m_fetching[connection].clear();
  // Must come before the move below, which empties settled.Error.
  m_ended = m_ended || settled.Error || settled.Outcome.EndsBatch();
  m_settled.emplace(index, std::move(settled));
  m_changed.notify_all();
}

}  // namespace korvel
