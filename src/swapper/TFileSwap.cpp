#include "swapper/TFileSwap.h"

#include <utility>

namespace korvel {

TFileSwap::TFileSwap(std::function<bool()> attempt) : m_attempt(std::move(attempt)) {}

TSwapOutcome TFileSwap::AttemptOnce() {
  if (m_outcome != TSwapOutcome::swPending) return m_outcome;
  ++m_attempts;
  bool replaced = false;
  try {
    replaced = m_attempt();
  } catch (...) {
    // Any error of a copy only counts as a failed attempt.
    replaced = false;
  }
  if (replaced) {
    m_outcome = TSwapOutcome::swReplaced;
  } else if (m_attempts >= kMaxAttempts) {
    m_outcome = TSwapOutcome::swGaveUp;
  }
  return m_outcome;
}

}  // namespace korvel
