#include "ui/widgets/TCancelButton.h"

#include <QDialog>
#include <QShortcut>

#include "ui/widgets/TranslatedText.h"

namespace korvel {

TCancelButton::TCancelButton(QWidget* parent) : TStandardBottomButton(Tr("&Cancel"), parent) {
  // A shortcut, not the dialog's own Escape handling, so that whatever the form connected to
  // this button runs exactly as for a click.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this]() {
    if (isVisible() && isEnabled()) click();
  });
  connect(this, &QPushButton::clicked, this, [this]() {
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->reject();
  });
}

}  // namespace korvel
