/*
 * Tests the message traffic between an owner and its workers with a small worker that doubles,
 * forwards, blocks, floods or waits on request. Messages go through a control into the worker's
 * inbox; answers go into the owner's queue and reach Received only when the test thread pumps the
 * dispatcher. Both queues are bounded, so a test can fill one by not pumping or by holding the
 * worker in a handler. The promises in Probe tell each side how far the other has come, which
 * keeps the order of events fixed.
 */
#include "workers/TTaskControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "workers/TDispatcher.h"
#include "workers/TTaskMonitor.h"
#include "workers/TWorker.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

// Only a guard against a hung test; no result depends on it.
constexpr auto kGuard = 20s;

// The value 99 must stay free, as a test sends it as an unknown number. kAwaited has no handler on
// purpose: only WaitForMessage picks it up.
constexpr std::uint16_t kDouble = 1, kDoubled = 2, kForward = 3, kForwarded = 4, kBlock = 5,
                        kReadInteger = 7, kFlood = 8, kAwait = 9, kAwaited = 10, kGotAwaited = 11;

// The shared pointer keeps the target's control alive while the request is on its way.
struct ReplyTo : TaskPayload {
  std::shared_ptr<TTaskControl> Target;
  std::int64_t Number = 0;
};

// Shared between a test and its worker; outlives both.
struct Probe {
  // A promise can be fulfilled only once, so one Probe serves a single kBlock, kFlood and kAwait;
  // a second of the same kind would throw in the worker.
  std::promise<void> blockEntered;
  std::promise<void> release;
  // Initialised from release, which must therefore be declared before it.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> destroyed{false};
  std::promise<void> awaitEntered;
  std::promise<void> floodDone;
  // Both flags start as the opposite of what the test expects, so a handler that did not run
  // cannot pass.
  std::atomic<bool> floodWaitResult{true};
  std::atomic<bool> floodSendRefused{false};
};

class TestWorker : public TWorker {
 public:
  explicit TestWorker(Probe& probe) : m_probe(probe) {
    Handle(kDouble, [this](TMessageValue& v) { SendToOwner(kDoubled, AsInteger(v) * 2); });
    Handle(kForward, [](TMessageValue& v) {
      auto reply = TakePayload<ReplyTo>(v);
      // Runs in the first worker and puts the number straight into the second one's inbox, without
      // passing through the owner.
      reply->Target->Send(kForwarded, reply->Number);
    });
    Handle(kForwarded, [this](TMessageValue& v) { SendToOwner(kForwarded, AsInteger(v)); });
    Handle(kBlock, [this](TMessageValue&) {
      m_probe.blockEntered.set_value();
      m_probe.released.wait();
    });
    // AsInteger throws for a value that is no integer. Nothing here catches it, which is how a
    // test makes the worker end.
    Handle(kReadInteger, [this](TMessageValue& v) { SendToOwner(kReadInteger, AsInteger(v)); });
    Handle(kFlood, [this](TMessageValue& v) {
      // Fills the owner queue exactly, so the two sends that follow find no room.
      for (std::size_t i = 0; i < kChannelCapacity; ++i) SendToOwner(kDoubled, std::int64_t(i));
      // Nobody drains the owner queue: the report waits its time and is dropped.
      m_probe.floodWaitResult = SendToOwnerWait(kDoubled, std::int64_t{-1},
                                                std::chrono::milliseconds(AsInteger(v)));
      // Caught here because an exception that leaves a handler ends the worker, and the test goes
      // on using it.
      try {
        SendToOwner(kDoubled, std::int64_t{-2});
      } catch (const TQueueFullError&) {
        m_probe.floodSendRefused = true;
      }
      m_probe.floodDone.set_value();
    });
    Handle(kAwait, [this](TMessageValue&) {
      TMessageValue answer;
      // Tells the test that the handler has begun, which may be slightly before it really waits.
      m_probe.awaitEntered.set_value();
      // The wait gives false when the worker is terminated, and then nothing is sent.
      if (WaitForMessage(kAwaited, answer)) SendToOwner(kGotAwaited, std::move(answer));
    });
  }
  ~TestWorker() override { m_probe.destroyed = true; }

 private:
  Probe& m_probe;
};

class TaskControlTest : public ::testing::Test {
 protected:
  TaskControlTest() {
    monitor.OnTaskMessage = [this](TTaskControl& task, TOmniMessage& message) {
      // Runs while the test thread pumps the dispatcher, so Received needs no lock. A value that
      // is not an integer is recorded as 0, because AsInteger would throw.
      Received.push_back({&task, message.MsgID,
                          std::holds_alternative<std::int64_t>(message.Value) ? AsInteger(message.Value) : 0});
    };
  }
  std::shared_ptr<TTaskControl> Start(Probe& probe, const std::string& name = "test") {
    return CreateTask(std::make_unique<TestWorker>(probe), name, monitor);
  }
  // Returns once at least count messages have arrived, so a test that needs an exact number checks
  // the size as well.
  bool WaitFor(std::size_t count) {
    return dispatcher.RunUntil([&] { return Received.size() >= count; }, kGuard);
  }
  struct Got {
    TTaskControl* task;
    std::uint16_t id;
    std::int64_t number;
  };
  THeadlessDispatcher dispatcher;
  // Built from dispatcher, which must be declared first.
  TTaskMonitor monitor{dispatcher};
  std::vector<Got> Received;
};

TEST_F(TaskControlTest, HandlesMessagesInOrderAndIgnoresUnknownNumbers) {
  // Declared before the task in each test, so the task goes first: the worker keeps a reference
  // and still writes to the probe in its destructor.
  Probe probe;
  auto task = Start(probe);
  task->Send(99, std::int64_t{1});
  for (int i = 1; i <= 50; ++i) task->Send(kDouble, std::int64_t{i});
  ASSERT_TRUE(WaitFor(50));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Received[i].id, kDoubled);
    // Message i + 1 is answered at index i: 1 gives 2 at index 0, and 50 gives 100 at index 49.
    // The unknown message leaves no entry.
    EXPECT_EQ(Received[i].number, 2 * (i + 1));
    EXPECT_EQ(Received[i].task, task.get());
  }
  task->Terminate();
  // Pumping once more shows that ending the worker on request brings no further message.
  dispatcher.ProcessPending();
  EXPECT_EQ(Received.size(), 50u);
  EXPECT_TRUE(probe.destroyed);
}

TEST_F(TaskControlTest, PayloadCarriesTheControlOfTheWorkerThatGetsTheAnswer) {
  Probe probeA, probeB;
  auto a = Start(probeA, "a");
  auto b = Start(probeB, "b");
  auto request = std::make_unique<ReplyTo>();
  request->Target = b;
  request->Number = 42;
  a->Send(kForward, ObjectValue(std::move(request)));
  ASSERT_TRUE(WaitFor(1));
  // The request went to a, yet the owner gets the answer from b, because b's own handler reports
  // it.
  EXPECT_EQ(Received[0].task, b.get());
  EXPECT_EQ(Received[0].id, kForwarded);
  EXPECT_EQ(Received[0].number, 42);
}

TEST_F(TaskControlTest, FullInboxRefusesOrdinarySendAndTimesOutWaitingSend) {
  Probe probe;
  auto task = Start(probe);
  task->Send(kBlock, {});
  // Once the handler has begun, its message has left the inbox, so exactly kChannelCapacity more
  // fit and the next one is refused.
  probe.blockEntered.get_future().wait();
  for (std::size_t i = 0; i < kChannelCapacity; ++i) task->Send(kDouble, std::int64_t{1});
  EXPECT_THROW(task->Send(kDouble, std::int64_t{1}), TQueueFullError);
  EXPECT_FALSE(task->SendWait(kDouble, std::int64_t{1}, 10ms));
  probe.release.set_value();
  ASSERT_TRUE(WaitFor(kChannelCapacity));
  // All answers have arrived, so the inbox has room again and the waiting send succeeds; 5 comes
  // back as 10.
  EXPECT_TRUE(task->SendWait(kDouble, std::int64_t{5}, 10ms));
  ASSERT_TRUE(WaitFor(kChannelCapacity + 1));
  EXPECT_EQ(Received.back().number, 10);
}

TEST_F(TaskControlTest, ProgressIntoAFullOwnerQueueIsDroppedAndAnOrdinarySendFails) {
  Probe probe;
  auto task = Start(probe);
  task->Send(kFlood, std::int64_t{100});
  // This thread is the interface thread: nothing is delivered until it pumps.
  probe.floodDone.get_future().wait();
  // Read only after floodDone, which the handler fulfils last, when both results are stored.
  EXPECT_FALSE(probe.floodWaitResult);
  EXPECT_TRUE(probe.floodSendRefused);
  ASSERT_TRUE(WaitFor(kChannelCapacity));
  ASSERT_EQ(Received.size(), kChannelCapacity);
  // The flood numbers its messages from 0, so this last value shows that neither -1 nor -2 got
  // into the queue.
  EXPECT_EQ(Received.back().number, std::int64_t(kChannelCapacity - 1));
  // The worker is still alive after the refused send.
  task->Send(kDouble, std::int64_t{4});
  ASSERT_TRUE(WaitFor(kChannelCapacity + 1));
  EXPECT_EQ(Received.back().number, 8);
}

TEST_F(TaskControlTest, WrongValueKindEndsOnlyThatWorkerAndTheOwnerIsTold) {
  Probe probeBad, probeGood;
  auto bad = Start(probeBad, "bad");
  auto good = Start(probeGood, "good");
  bad->Send(kDouble, std::int64_t{3});
  // An empty value makes AsInteger throw in the handler. The 3 sent before is still answered with
  // 6, the 5 sent after it is not.
  bad->Send(kReadInteger, {});
  bad->Send(kDouble, std::int64_t{5});
  ASSERT_TRUE(WaitFor(2));
  EXPECT_EQ(Received[0].id, kDoubled);
  EXPECT_EQ(Received[1].id, kMsgWorkerEnded);
  EXPECT_EQ(Received[1].task, bad.get());
  EXPECT_TRUE(bad->Stopped());
  good->Send(kDouble, std::int64_t{1});
  ASSERT_TRUE(WaitFor(3));
  EXPECT_EQ(Received[2].task, good.get());
  EXPECT_EQ(Received[2].number, 2);
  // Terminating a worker that has already ended is allowed.
  bad->Terminate();
}

TEST_F(TaskControlTest, TerminateWakesAWorkerWaitingForAnAnswer) {
  Probe probe;
  auto task = Start(probe);
  task->Send(kAwait, {});
  task->Send(kDouble, std::int64_t{1});  // stays queued behind the waiting handler
  probe.awaitEntered.get_future().wait();
  task->Terminate();
  // A second call must do no harm. The queued kDouble is dropped with the worker, so nothing is
  // received.
  task->Terminate();
  dispatcher.ProcessPending();
  EXPECT_TRUE(Received.empty());
  EXPECT_TRUE(probe.destroyed);
}

TEST_F(TaskControlTest, WaitForMessageTakesTheAnswerAheadOfEarlierMessages) {
  Probe probe;
  auto task = Start(probe);
  // Holding the worker lets the next three messages queue up in a known order before it looks at
  // any of them.
  task->Send(kBlock, {});
  probe.blockEntered.get_future().wait();
  task->Send(kAwait, {});
  task->Send(kDouble, std::int64_t{1});
  task->Send(kAwaited, std::int64_t{77});
  probe.release.set_value();
  ASSERT_TRUE(WaitFor(2));
  // The answer 77 was queued last but is taken first; the kDouble it overtook stays in the inbox
  // and is handled next.
  EXPECT_EQ(Received[0].id, kGotAwaited);
  EXPECT_EQ(Received[0].number, 77);
  EXPECT_EQ(Received[1].id, kDoubled);
}

TEST_F(TaskControlTest, TerminateDoesNotDeadlockOnAWorkerBlockedOnAFullOwnerQueue) {
  Probe probe;
  auto task = Start(probe);
  // The wait is 3,600,000 ms, one hour, so the test can finish only if Terminate() breaks it off.
  task->Send(kFlood, std::int64_t{3600 * 1000});
  // Once every delivery is queued the worker is in (or entering) its hour-long wait for room.
  while (dispatcher.PendingCount() < kChannelCapacity) std::this_thread::yield();
  task->Terminate();
  EXPECT_TRUE(probe.destroyed);
  dispatcher.ProcessPending();
  // The queue was full when the worker was terminated, yet pumping delivers none of it.
  EXPECT_TRUE(Received.empty());
}

TEST_F(TaskControlTest, ReleasingTheLastHandleTerminatesTheWorker) {
  Probe probe;
  std::weak_ptr<TTaskControl> watch;
  {
    auto task = Start(probe);
    watch = task;
    task->Send(kDouble, std::int64_t{1});
  }
  // No Terminate() is called here: losing the last handle already destroys the worker before the
  // block is left. The expired pointer shows that the monitor keeps no handle of its own.
  EXPECT_TRUE(probe.destroyed);
  EXPECT_TRUE(watch.expired());
}

TEST_F(TaskControlTest, CancellationIsAFlagTheWorkerReads) {
  Probe probe;
  auto task = Start(probe);
  EXPECT_FALSE(task->CancellationRequested());
  task->Cancel();
  EXPECT_TRUE(task->CancellationRequested());
}

}  // namespace
}  // namespace korvel
