/*
 * Runs a swap with scripted callbacks, by a loop until it ends and by single steps, and checks
 * outcome and attempt count.
 */
#include "swapper/TFileSwap.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvel {
namespace {

// Runs attempts until the swap ends; the attempt succeeds from attempt number succeedAt on
// (0: never).
TSwapOutcome RunUntilDone(int succeedAt, int& attemptsMade) {
  int calls = 0;
  // With succeedAt 0 the && stops before the counter, so the callback keeps failing.
  TFileSwap swap([&] { return succeedAt > 0 && ++calls >= succeedAt; });
  TSwapOutcome outcome = TSwapOutcome::swPending;
  // The guard lies far above the 100 attempts expected, so a swap that stays pending fails the
  // comparison instead of hanging.
  for (int guard = 0; guard < 1000 && outcome == TSwapOutcome::swPending; ++guard) {
    outcome = swap.AttemptOnce();
  }
  attemptsMade = swap.Attempts();
  return outcome;
}

TEST(FileSwap, CountsAttemptsUpToTheLimit) {
  struct Case {
    int succeedAt;
    TSwapOutcome outcome;
    int attempts;
  };
  // Success on attempt 100 still counts; 101 would need one attempt more than is made.
  const Case cases[] = {
      {1, TSwapOutcome::swReplaced, 1},
      {10, TSwapOutcome::swReplaced, 10},
      {100, TSwapOutcome::swReplaced, 100},
      {101, TSwapOutcome::swGaveUp, 100},
      {0, TSwapOutcome::swGaveUp, 100},
  };
  for (const Case& c : cases) {
    int attempts = 0;
    EXPECT_EQ(RunUntilDone(c.succeedAt, attempts), c.outcome) << c.succeedAt;
    EXPECT_EQ(attempts, c.attempts) << c.succeedAt;
  }
}

TEST(FileSwap, AnErrorIsAFailedAttemptAndAnEndedRunMakesNoMore) {
  int calls = 0;
  TFileSwap swap([&]() -> bool {
    if (++calls == 1) throw std::runtime_error("disk gone");
    return true;
  });
  EXPECT_EQ(swap.AttemptOnce(), TSwapOutcome::swPending);
  EXPECT_EQ(swap.AttemptOnce(), TSwapOutcome::swReplaced);
  // Returns the earlier outcome without running the callback, so calls stays at 2.
  EXPECT_EQ(swap.AttemptOnce(), TSwapOutcome::swReplaced);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(swap.Attempts(), 2);
}

}  // namespace
}  // namespace korvel
