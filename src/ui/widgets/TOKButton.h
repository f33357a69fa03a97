// The OK button of a dialog: captioned "&OK", the default button, closes its dialog with the
// OK (accepted) result.
#pragma once

#include "ui/widgets/TStandardBottomButton.h"

namespace korvel {

class TOKButton : public TStandardBottomButton {
  Q_OBJECT

 public:
  explicit TOKButton(QWidget* parent = nullptr);
};

}  // namespace korvel
