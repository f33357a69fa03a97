// Spreading per-file work over all cores while its results are used in list order.
#pragma once

#include <cstddef>
#include <functional>

namespace korvel {

// Runs work(i) for every i in [0, count) on up to `threads` helper threads (0: one per core)
// and calls consume(i) on the calling thread, in ascending order of i, each after work(i) has
// finished. When consume returns false, no further work is started, the work already running
// is waited for, and the call returns false. Work for different indices runs concurrently and
// must not share unguarded state; an exception thrown by work or consume is passed on to the
// caller after every helper has stopped.
bool RunInListOrder(std::size_t count, const std::function<void(std::size_t)>& work,
                    const std::function<bool(std::size_t)>& consume, unsigned threads = 0);

// The same for work that is cheaper done for a run of indices together (files hashed side by
// side): workRun(first, last) covers [first, last), and consume(i) follows for each of them.
bool RunRunsInListOrder(std::size_t count,
                        const std::function<void(std::size_t, std::size_t)>& workRun,
                        const std::function<bool(std::size_t)>& consume, unsigned threads = 0);

}  // namespace korvel
