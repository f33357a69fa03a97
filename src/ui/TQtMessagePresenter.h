// Message boxes as Qt dialogs, owned by the first usable window from the active one on.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "common/TMessagePresenter.h"

namespace korvel {

class TQtMessagePresenter : public TMessagePresenter {
 public:
  // The program's main window, named in the owner search's log (not chosen by it).
  void SetMainForm(QWidget* mainForm) { m_mainForm = mainForm; }

  // The owner search, with its log lines: the active window first, then the other visible
  // top-level windows; the first enabled one that is not an input-method window wins.
  // nullptr (the application itself) when none is usable or there is no active window.
  // Interface thread; from another thread the search runs there.
  void* FindOwner() override;

  // A modal QMessageBox with the style's icon and buttons; the text is shown as plain text.
  // From a thread other than the interface thread the box is shown on the interface thread
  // and the caller waits for the answer.
  int Show(void* owner, const std::string& text, const std::string& caption,
           unsigned style) override;

  // A modal dialog with the text, the proposed folder in an editable field and "Change..." to
  // browse for another; "" when cancelled. The field is named "KorvelFolderEdit", the dialog
  // "KorvelFolderDialog". From another thread as Show.
  std::string AskFolder(const std::string& text, const std::string& caption,
                        const std::string& proposed) override;

  // Whether a window may own a box: enabled, not the input-method window.
  static bool IsUsableOwnerWindow(const QWidget* window);

 private:
  void* FindOwnerHere();
  int ShowHere(void* owner, const std::string& text, const std::string& caption, unsigned style);
  std::string AskFolderHere(const std::string& text, const std::string& caption,
                            const std::string& proposed);

  QPointer<QWidget> m_mainForm;
};

}  // namespace korvel
