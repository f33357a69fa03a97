#include "common/KvlLogging.h"

#include <cstdio>

#include "common/MessageDialogs.h"
#include "common/StringUtils.h"

namespace korvel {

std::atomic<bool> DebugLogging{false};

namespace {

// The facade owns the target; readers only see the raw pointer, so logging needs no lock.
std::unique_ptr<TLogTarget>& OwnedTarget() {
  static std::unique_ptr<TLogTarget> target;
  return target;
}

std::atomic<TLogTarget*> g_processTarget{nullptr};

}  // namespace

void AttachLogTarget(std::unique_ptr<TLogTarget> target) {
  g_processTarget.store(target.get());
  OwnedTarget() = std::move(target);
}

TLogTarget* ProcessLogTarget() { return g_processTarget.load(); }

void ReleaseLogTarget() {
  g_processTarget.store(nullptr);
  OwnedTarget().reset();
}

bool Log(TLogTarget* target, TLogLevel level, const std::string& text) {
  if (level == llAlert) ShowInfoMessage(text, "Log alert");
  if (target != nullptr) return target->WriteMessage(level, text);
  if (level == llDebug && DebugLogging.load()) {
    // Standard error stands in for the debugger channel; one call keeps the line whole.
    const std::string line = SingleLine(text, kLineSeparator) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return false;
}

bool LogDebug(const std::string& text) {
  if (!DebugLogging.load()) return false;
  return Log(ProcessLogTarget(), llDebug, text);
}

bool LogInfo(const std::string& text) { return Log(ProcessLogTarget(), llInfo, text); }

}  // namespace korvel
