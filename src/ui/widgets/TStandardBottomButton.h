// A button of the row at the bottom of a dialog.
#pragma once

#include "ui/widgets/TStandardButton.h"

namespace korvel {

class TStandardBottomButton : public TStandardButton {
 public:
  using TStandardButton::TStandardButton;
};

}  // namespace korvel
