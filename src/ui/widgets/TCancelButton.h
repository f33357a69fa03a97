// The Cancel button of a dialog: captioned "&Cancel", pressed by the Escape key, closes its
// dialog with the Cancel (rejected) result.
#pragma once

#include "ui/widgets/TStandardBottomButton.h"

namespace korvel {

class TCancelButton : public TStandardBottomButton {
  Q_OBJECT

 public:
  explicit TCancelButton(QWidget* parent = nullptr);
};

}  // namespace korvel
