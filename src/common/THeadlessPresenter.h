// Message boxes for a process without a screen: written to standard error, never waiting.
#pragma once

#include "common/TMessagePresenter.h"

namespace korvel {

class THeadlessPresenter : public TMessagePresenter {
 public:
  // Writes kind, caption and text on one line to standard error (controls escaped as the log
  // escapes them) and answers at once: IDOK for OK-only
  // boxes, IDNO for Yes/No questions, IDCANCEL for boxes that offer Cancel. Thread-safe.
  int Show(void* owner, const std::string& text, const std::string& caption,
           unsigned style) override;
  // Writes the question to standard error and declines: nobody is there to choose a folder.
  std::string AskFolder(const std::string& text, const std::string& caption,
                        const std::string& proposed) override;

  // The answer a box of this style gets when nobody can be asked (the cautious choice).
  static int UnattendedAnswer(unsigned style);
};

}  // namespace korvel
