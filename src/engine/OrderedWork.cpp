#include "engine/OrderedWork.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {

bool RunInListOrder(std::size_t count, const std::function<void(std::size_t)>& work,
                    const std::function<bool(std::size_t)>& consume, unsigned threads) {
  if (count == 0) return true;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));

  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> done(count, 0);
  std::size_t nextIndex = 0;
  bool stop = false;
  std::exception_ptr failure;

  auto helper = [&] {
    for (;;) {
      std::size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop || nextIndex >= count) return;
        index = nextIndex++;
      }
      try {
        work(index);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        done[index] = 1;
      }
      finished.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(helper);

  bool completed = true;
  for (std::size_t index = 0; index < count; ++index) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done[index] != 0 || failure != nullptr; });
      if (failure) break;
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
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
  return completed;
}

}  // namespace korvel
