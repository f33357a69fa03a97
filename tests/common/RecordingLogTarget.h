// A log target for tests that keeps every message in order.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/KvlLogging.h"

namespace korvel::test {

class RecordingLogTarget : public TLogTarget {
 public:
  explicit RecordingLogTarget(bool answer = true) : m_answer(answer) {}

  bool WriteMessage(TLogLevel level, const std::string& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.emplace_back(level, text);
    return m_answer;
  }

  std::vector<std::pair<TLogLevel, std::string>> Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& message : Messages()) texts.push_back(message.second);
    return texts;
  }

 private:
  mutable std::mutex m_mutex;
  bool m_answer;
  std::vector<std::pair<TLogLevel, std::string>> m_messages;
};

// Attaches a recording target as the process target for one test and releases it afterwards.
class ScopedProcessLog {
 public:
  ScopedProcessLog() {
    auto target = std::make_unique<RecordingLogTarget>();
    m_target = target.get();
    AttachLogTarget(std::move(target));
  }
  ~ScopedProcessLog() {
    ReleaseLogTarget();
    DebugLogging = false;
  }
  RecordingLogTarget& Target() { return *m_target; }

 private:
  RecordingLogTarget* m_target;
};

}  // namespace korvel::test
