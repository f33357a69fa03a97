// Answers a modal dialog that the code under test opens and waits for in its own event loop:
// polls for the active modal dialog of one type and hands it to the answer, once or (with
// every) each time such a dialog comes up.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvel::test {

class ModalAnswer {
 public:
  template <typename Dialog>
  static std::unique_ptr<ModalAnswer> For(std::function<void(Dialog*)> answer, bool every = false) {
    auto result = std::unique_ptr<ModalAnswer>(new ModalAnswer());
    ModalAnswer* self = result.get();
    QObject::connect(&self->m_timer, &QTimer::timeout, [self, answer, every]() {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) {
        self->m_current = nullptr;
        return;
      }
      if (dialog == self->m_current) return;
      if (!every) self->m_timer.stop();
      self->m_current = dialog;
      ++self->m_answered;
      answer(dialog);
    });
    self->m_timer.start(10);
    return result;
  }

  // How often a dialog was answered.
  int Answered() const { return m_answered; }

 private:
  ModalAnswer() = default;
  QTimer m_timer;
  int m_answered = 0;
  QWidget* m_current = nullptr;
};

}  // namespace korvel::test
