#include "common/TRecordingPresenter.h"

#include "common/THeadlessPresenter.h"

namespace korvel {

int TRecordingPresenter::Show(void*, const std::string& text, const std::string& caption,
                              unsigned style) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boxes.push_back(TRecordedBox{text, caption, style, std::string()});
  if (!m_answers.empty()) {
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  if (m_defaultAnswer) return *m_defaultAnswer;
  return THeadlessPresenter::UnattendedAnswer(style);
}

std::string TRecordingPresenter::AskFolder(const std::string& text, const std::string& caption,
                                           const std::string& proposed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boxes.push_back(TRecordedBox{text, caption, 0, proposed});
  if (m_folderAnswers.empty()) return proposed;
  std::string answer = m_folderAnswers.front();
  m_folderAnswers.pop_front();
  return answer;
}

void TRecordingPresenter::QueueFolderAnswer(const std::string& folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_folderAnswers.push_back(folder);
}

void TRecordingPresenter::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answers.push_back(answer);
}

void TRecordingPresenter::SetDefaultAnswer(int answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_defaultAnswer = answer;
}

std::vector<TRecordedBox> TRecordingPresenter::Boxes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes;
}

std::size_t TRecordingPresenter::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes.size();
}

void TRecordingPresenter::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boxes.clear();
}

}  // namespace korvel
