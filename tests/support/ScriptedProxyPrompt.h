// A proxy credentials prompt for tests: answers with each account in turn (the last one again
// once the list is used up) and counts how often it was asked.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transfer/TProxyCredentialsPrompt.h"

namespace korvel::test {

class ScriptedProxyPrompt : public TProxyCredentialsPrompt {
 public:
  ScriptedProxyPrompt(std::string user, std::string password) {
    Then(std::move(user), std::move(password));
  }
  // Adds the answer after the ones given so far (an empty one stands for a dismissed dialog).
  ScriptedProxyPrompt& Then(std::string user, std::string password) {
    std::lock_guard lock(m_mutex);
    m_answers.emplace_back(std::move(user), std::move(password));
    return *this;
  }
  // Called on whichever thread runs proxy discovery.
  void Ask(std::string& userName, std::string& password) override {
    std::lock_guard lock(m_mutex);
    const auto& answer = m_answers[std::min<std::size_t>(Calls, m_answers.size() - 1)];
    ++Calls;
    userName = answer.first;
    password = answer.second;
  }
  std::atomic<int> Calls = 0;

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_answers;
};

}  // namespace korvel::test
