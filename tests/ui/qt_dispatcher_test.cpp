/*
 * Checks how work reaches the Qt event loop. Posted jobs wait until events are processed, then run
 * in order on the interface thread, and those still queued when their dispatcher is destroyed are
 * dropped. The refresh timer ticks through the same loop.
 */
#include "ui/TQtDispatcher.h"
#include "ui/TQtRefreshTimer.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "ui_test_support.h"

namespace korvel {
namespace {

TEST(TQtDispatcher, JobsFromAnotherThreadRunOnTheInterfaceThreadInOrder) {
  test::TestApplication();
  TQtDispatcher dispatcher;
  std::vector<int> order;
  std::atomic<bool> offThread{false};
  std::thread worker([&]() {
    for (int i = 0; i < 100; ++i) {
      // The vector needs no lock: the worker only posts, and the jobs fill it on the interface
      // thread after the join.
      dispatcher.Post([&, i]() {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offThread = true;
        order.push_back(i);
      });
    }
  });
  worker.join();
  EXPECT_TRUE(order.empty()) << "nothing runs before the event loop does";
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return order.size() == 100; }));
  EXPECT_FALSE(offThread);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(TQtDispatcher, JobsQueuedWhenTheDispatcherGoesAreDropped) {
  test::TestApplication();
  bool ran = false;
  {
    TQtDispatcher dispatcher;
    // The dispatcher is destroyed at the end of this block, with its job still waiting.
    dispatcher.Post([&]() { ran = true; });
  }
  // A later job on a live dispatcher shows that the queue has been worked through.
  TQtDispatcher later;
  bool laterRan = false;
  later.Post([&]() { laterRan = true; });
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return laterRan; }));
  EXPECT_FALSE(ran);
}

TEST(TQtRefreshTimer, TicksWhileRunningAndKeepsItsInterval) {
  test::TestApplication();
  TQtRefreshTimer timer;
  int ticks = 0;
  timer.OnTick = [&]() { ++ticks; };
  timer.SetInterval(3600000);
  EXPECT_EQ(timer.Interval(), 3600000);
  EXPECT_FALSE(timer.IsRunning());
  timer.Start();
  EXPECT_TRUE(timer.IsRunning());
  // One hour becomes one millisecond, so the ticks awaited below can come only from the new
  // interval.
  timer.SetInterval(1);
  EXPECT_TRUE(timer.IsRunning()) << "a new interval keeps a running timer running";
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return ticks >= 2; }));
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  const int stoppedAt = ticks;
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, stoppedAt);
}

}  // namespace
}  // namespace korvel
