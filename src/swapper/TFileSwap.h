// The attempt counter of one replacement: up to 100 attempts, each one copy of the new file.
#pragma once

#include <functional>

namespace korvel {

enum class TSwapOutcome { swPending, swReplaced, swGaveUp };

class TFileSwap {
 public:
  static constexpr int kMaxAttempts = 100;

  // attempt makes one try and says whether the file was replaced.
  explicit TFileSwap(std::function<bool()> attempt);

  // Makes the next attempt: swReplaced once it succeeds (also on the last allowed attempt),
  // swGaveUp when the last allowed attempt failed, swPending otherwise. After the run has
  // ended it makes no further attempt and repeats the outcome.
  TSwapOutcome AttemptOnce();

  int Attempts() const { return m_attempts; }

 private:
  std::function<bool()> m_attempt;
  int m_attempts = 0;
  TSwapOutcome m_outcome = TSwapOutcome::swPending;
};

}  // namespace korvel
