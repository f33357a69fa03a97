#include "transfer/TOrderedFetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvel {
namespace {

using namespace std::chrono_literals;

// What the fetches of one test did, and a way to make one wait for another.
class FetchLog {
 public:
  void Started(std::size_t index, const THttpClient& client) {
    std::lock_guard guard(m_mutex);
    m_started.insert(index);
    m_clients.insert(&client);
    ++m_running;
    m_mostAtOnce = std::max(m_mostAtOnce, m_running);
    m_changed.notify_all();
  }
  void Ended(std::size_t index) {
    std::lock_guard guard(m_mutex);
    m_ended.insert(index);
    --m_running;
    m_changed.notify_all();
  }
  // False when it did not happen within five seconds.
  bool WaitUntilStarted(std::size_t index) {
    std::unique_lock held(m_mutex);
    return m_changed.wait_for(held, 5s, [&] { return m_started.count(index) > 0; });
  }
  bool WaitUntilEnded(std::size_t index) {
    std::unique_lock held(m_mutex);
    return m_changed.wait_for(held, 5s, [&] { return m_ended.count(index) > 0; });
  }
  std::set<std::size_t> StartedEntries() {
    std::lock_guard guard(m_mutex);
    return m_started;
  }
  std::size_t ClientCount() {
    std::lock_guard guard(m_mutex);
    return m_clients.size();
  }
  int MostAtOnce() {
    std::lock_guard guard(m_mutex);
    return m_mostAtOnce;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::set<std::size_t> m_started;
  std::set<std::size_t> m_ended;
  std::set<const THttpClient*> m_clients;
  int m_running = 0;
  int m_mostAtOnce = 0;
};

// An empty entry whose result names the entry, so an outcome shows which fetch it came from.
TFetchOutcome OutcomeOf(std::size_t index) { return {static_cast<int>(100 + index), true}; }

class OrderedFetchTest : public ::testing::Test {
 protected:
  std::unique_ptr<TOrderedFetch> Start(std::size_t count, TOrderedFetch::TFetch fetch,
                                       TOrderedFetch::TTargetOf targetOf = {},
                                       bool cancelled = false) {
    if (!targetOf) targetOf = [](std::size_t index) { return "file" + std::to_string(index); };
    return std::make_unique<TOrderedFetch>(
        count, own, ownLock, std::move(fetch), std::move(targetOf),
        [cancelled] { return cancelled; }, [] { return false; });
  }

  THttpClient own;
  std::recursive_mutex ownLock;
  FetchLog log;
};

TEST_F(OrderedFetchTest, TwoEntriesAreFetchedAtOnceAndOutcomesComeInListOrder) {
  auto fetch = Start(8, [&](std::size_t index, THttpClient& client, std::recursive_mutex&) {
    log.Started(index, client);
    // Neither of the first two entries is done before the other has started beside it.
    if (index < 2) {
      EXPECT_TRUE(log.WaitUntilStarted(1 - index));
    }
    log.Ended(index);
    return OutcomeOf(index);
  });
  for (std::size_t index = 0; index < 8; ++index)
    EXPECT_EQ(fetch->Take(index).Result, OutcomeOf(index).Result);
  EXPECT_EQ(log.StartedEntries().size(), 8u);
  EXPECT_EQ(log.ClientCount(), 2u);
  EXPECT_EQ(log.MostAtOnce(), 2);
}

TEST_F(OrderedFetchTest, NoFurtherEntryIsTakenOnceOneEndedTheBatch) {
  auto fetch = Start(10, [&](std::size_t index, THttpClient& client, std::recursive_mutex&) {
    log.Started(index, client);
    TFetchOutcome outcome = OutcomeOf(index);
    if (index == 0) {
      EXPECT_TRUE(log.WaitUntilStarted(1));
      outcome = {kDownloadNotFetched, false};
    } else if (index == 1) {
      // Still busy for a while after the first entry failed, on whichever connection.
      EXPECT_TRUE(log.WaitUntilEnded(0));
      std::this_thread::sleep_for(50ms);
    }
    log.Ended(index);
    return outcome;
  });
  EXPECT_TRUE(fetch->Take(0).EndsBatch());
  // Without the rule the connection that fetched the second entry would take the other eight.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(log.StartedEntries(), (std::set<std::size_t>{0, 1}));
  fetch.reset();
  EXPECT_EQ(log.StartedEntries(), (std::set<std::size_t>{0, 1}));
}

TEST_F(OrderedFetchTest, AFetchThatThrowsEndsTheBatchAtItsOwnEntry) {
  auto fetch =
      Start(6, [&](std::size_t index, THttpClient& client, std::recursive_mutex&) -> TFetchOutcome {
        log.Started(index, client);
        log.Ended(index);
        if (index == 2) throw std::runtime_error("size is no number");
        return OutcomeOf(index);
      });
  EXPECT_EQ(fetch->Take(0).Result, OutcomeOf(0).Result);
  EXPECT_EQ(fetch->Take(1).Result, OutcomeOf(1).Result);
  EXPECT_THROW(fetch->Take(2), std::runtime_error);
}

TEST_F(OrderedFetchTest, EntriesWithTheSameTargetAreFetchedOneAfterTheOther) {
  auto fetch = Start(
      6,
      [&](std::size_t index, THttpClient& client, std::recursive_mutex&) {
        log.Started(index, client);
        std::this_thread::sleep_for(5ms);
        log.Ended(index);
        return OutcomeOf(index);
      },
      [](std::size_t) { return std::string("same.PUT"); });
  for (std::size_t index = 0; index < 6; ++index)
    EXPECT_EQ(fetch->Take(index).Result, OutcomeOf(index).Result);
  EXPECT_EQ(log.StartedEntries().size(), 6u);
  EXPECT_EQ(log.MostAtOnce(), 1);
}

TEST_F(OrderedFetchTest, ACancelledWorkerFetchesOnlyOnItsOwnConnection) {
  auto fetch = Start(
      5,
      [&](std::size_t index, THttpClient& client, std::recursive_mutex& lock) {
        EXPECT_EQ(&client, &own);
        EXPECT_EQ(&lock, &ownLock);
        log.Started(index, client);
        log.Ended(index);
        return OutcomeOf(index);
      },
      {}, true);
  EXPECT_EQ(fetch->Take(0).Result, OutcomeOf(0).Result);
  fetch.reset();
  EXPECT_EQ(log.StartedEntries(), std::set<std::size_t>{0});
}

}  // namespace
}  // namespace korvel
