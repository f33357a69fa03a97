/*
 * Gives buttons a shared minimum of 84 by 24 pixels; the parent-only constructor delegates with an
 * empty caption, so both set it.
 */
#include "ui/widgets/TStandardButton.h"

namespace korvel {

namespace {

constexpr int kStandardWidth = 84;
constexpr int kStandardHeight = 24;

}  // namespace

TStandardButton::TStandardButton(QWidget* parent) : TStandardButton(QString(), parent) {}

TStandardButton::TStandardButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setMinimumSize(kStandardWidth, kStandardHeight);
}

}  // namespace korvel
