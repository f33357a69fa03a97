// Push buttons of one standard size for dialogs. The size is a minimum: a longer translated
// caption widens the button instead of being cut off.
#pragma once

#include <QPushButton>

namespace korvel {

class TStandardButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TStandardButton(QWidget* parent = nullptr);
  TStandardButton(const QString& text, QWidget* parent = nullptr);
};

}  // namespace korvel
