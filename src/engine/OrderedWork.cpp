#include "engine/OrderedWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {
namespace {

// Helpers take indices in runs of this many, so that tens of thousands of small files cost a
// few thousand hand-overs between threads rather than one per file; short lists (a few large
// files) still get one index at a time so that cancelling stays quick.
std::size_t ChunkSize(std::size_t count, unsigned threads) {
  return std::clamp<std::size_t>(count / (static_cast<std::size_t>(threads) * 16), 1, 64);
}

// Work on [first, last) that returns how far it got: every index below that one is done.
using TRunWork =
    std::function<std::size_t(std::size_t first, std::size_t last, const std::atomic<bool>& stop)>;

bool RunInOrder(std::size_t count, const TRunWork& workRun,
                const std::function<bool(std::size_t)>& consume, unsigned threads) {
  if (count == 0) return true;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  const std::size_t chunk = ChunkSize(count, threads);

  std::mutex mutex;
  std::condition_variable finished;
  std::size_t doneUpTo = 0;          // every index below this one is done
  std::vector<char> done(count, 0);  // per index, for chunks finished out of order
  std::size_t nextIndex = 0;
  std::atomic<bool> stop{false};
  std::exception_ptr failure;

  auto helper = [&] {
    for (;;) {
      std::size_t first;
      std::size_t last;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop || nextIndex >= count) return;
        first = nextIndex;
        last = std::min(count, first + chunk);
        nextIndex = last;
      }
      std::size_t reached = first;
      try {
        reached = workRun(first, last, stop);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        stop.store(true);
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = first; i < reached; ++i) done[i] = 1;
        while (doneUpTo < count && done[doneUpTo] != 0) ++doneUpTo;
      }
      finished.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(helper);

  bool completed = true;
  std::size_t ready = 0;  // indices known to be done, without asking the lock again
  for (std::size_t index = 0; index < count; ++index) {
    if (index >= ready) {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return doneUpTo > index || failure != nullptr; });
      if (failure) break;
      ready = doneUpTo;
    }
    bool goOn = false;
    try {
      goOn = consume(index);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      failure = std::current_exception();
    }
    if (!goOn) {
      completed = false;
      break;
    }
  }
  stop.store(true);
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
  return completed;
}

}  // namespace

bool RunInListOrder(std::size_t count, const std::function<void(std::size_t)>& work,
                    const std::function<bool(std::size_t)>& consume, unsigned threads) {
  return RunInOrder(
      count,
      [&](std::size_t first, std::size_t last, const std::atomic<bool>& stop) {
        std::size_t index = first;
        for (; index < last && !stop.load(std::memory_order_relaxed); ++index) work(index);
        return index;
      },
      consume, threads);
}

bool RunRunsInListOrder(std::size_t count,
                        const std::function<void(std::size_t, std::size_t)>& workRun,
                        const std::function<bool(std::size_t)>& consume, unsigned threads) {
  return RunInOrder(
      count,
      [&](std::size_t first, std::size_t last, const std::atomic<bool>&) {
        workRun(first, last);
        return last;
      },
      consume, threads);
}

}  // namespace korvel
