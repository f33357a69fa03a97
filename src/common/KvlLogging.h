// The program's one logging facade: callers choose a level, the attached target (if any)
// decides where the text goes. Alerts are always shown to the user as a box.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/FormatText.h"

namespace korvel {

// Other byte values are passed to the target unchanged.
enum TLogLevel : std::uint8_t { llDebug = 0, llInfo = 1, llAlert = 7 };

// Where log texts end up. An attached target is called from any thread and must be safe for it.
class TLogTarget {
 public:
  virtual ~TLogTarget() = default;
  // Writes one message; true when it was written.
  virtual bool WriteMessage(TLogLevel level, const std::string& text) = 0;
};

// Process-wide debug switch; off at start.
extern std::atomic<bool> DebugLogging;

// Makes target the process target (owned by the facade; replaces and frees an earlier one).
// Attach and release only while no other thread logs.
void AttachLogTarget(std::unique_ptr<TLogTarget> target);
// The process target, or nullptr when none is attached.
TLogTarget* ProcessLogTarget();
// Frees the process target; later messages behave as with no target.
void ReleaseLogTarget();

// Shows an alert in a box captioned "Log alert" (blocking the calling thread until it is
// closed), then hands the text to target; without a target, a debug text goes to standard
// error when debug logging is on. The result is the target's answer, false without one.
bool Log(TLogTarget* target, TLogLevel level, const std::string& text);

template <typename... Args>
bool LogFmt(TLogTarget* target, TLogLevel level, const char* format, const Args&... args) {
  return Log(target, level, FormatText(format, args...));
}

// Logs at llDebug to the process target; does nothing and returns false while debug logging is off.
bool LogDebug(const std::string& text);

// As LogDebug; the text is only formatted when debug logging is on.
template <typename... Args>
bool LogDebugFmt(const char* format, const Args&... args) {
  if (!DebugLogging.load()) return false;
  return LogDebug(FormatText(format, args...));
}

// Logs at llInfo to the process target.
bool LogInfo(const std::string& text);

template <typename... Args>
bool LogInfoFmt(const char* format, const Args&... args) {
  return LogInfo(FormatText(format, args...));
}

}  // namespace korvel
