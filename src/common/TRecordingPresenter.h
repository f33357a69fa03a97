// A presenter for tests: keeps every box it is asked to show and answers from a script.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/TMessagePresenter.h"

namespace korvel {

struct TRecordedBox {
  std::string Text;
  std::string Caption;
  unsigned Style = 0;  // as the box was shown, including MB_SETFOREGROUND
  // A folder question: the folder it proposed (Style is then 0).
  std::string ProposedFolder;
};

class TRecordingPresenter : public TMessagePresenter {
 public:
  // Records the box; answers with the next scripted answer, else the default answer, else as
  // the headless presenter would. Thread-safe.
  int Show(void* owner, const std::string& text, const std::string& caption,
           unsigned style) override;

  // Appends an answer for a later box (answers are used in order).
  void QueueAnswer(int answer);
  // The answer once the queue is empty.
  void SetDefaultAnswer(int answer);
  // Records the folder question; answers with the next queued folder ("" declines), else with
  // the proposed folder. Thread-safe.
  std::string AskFolder(const std::string& text, const std::string& caption,
                        const std::string& proposed) override;
  void QueueFolderAnswer(const std::string& folder);

  // A copy of the boxes shown so far, oldest first.
  std::vector<TRecordedBox> Boxes() const;
  std::size_t Count() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<TRecordedBox> m_boxes;
  std::deque<int> m_answers;
  std::optional<int> m_defaultAnswer;
  std::deque<std::string> m_folderAnswers;
};

}  // namespace korvel
