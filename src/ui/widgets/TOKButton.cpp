/*
 * Builds a translated default button whose click accepts the QDialog that is its top-level window,
 * looked up at click time.
 */
#include "ui/widgets/TOKButton.h"

#include <QDialog>

#include "ui/widgets/TranslatedText.h"

namespace korvel {

TOKButton::TOKButton(QWidget* parent) : TStandardBottomButton(Tr("&OK"), parent) {
  setDefault(true);
  connect(this, &QPushButton::clicked, this, [this]() {
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->accept();
  });
}

}  // namespace korvel
