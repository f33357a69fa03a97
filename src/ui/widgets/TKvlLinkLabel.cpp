/*
 * Turns a plain-text label into a link whose colour follows from two flags, visited and automatic.
 * Colour changes go through ChangeColors, which writes the palette, while the mouse and the keys
 * meet in Click. Hovering touches only the underline and the cursor, not the colour.
 */
#include "ui/widgets/TKvlLinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace korvel {

namespace {

const QColor kStandardUnvisited{0x00, 0x00, 0xFF};
const QColor kStandardVisited{0x80, 0x00, 0x80};

}  // namespace

TKvlLinkLabel::TKvlLinkLabel(QWidget* parent) : TKvlLinkLabel(QString(), parent) {}

TKvlLinkLabel::TKvlLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Server and catalogue texts end up here: never read them as markup.
  setTextFormat(Qt::PlainText);
  setFocusPolicy(Qt::StrongFocus);
  // During construction a virtual call reaches this class's version, so an override in a subclass
  // does not run here.
  ChangeColors();
}

void TKvlLinkLabel::SetVisited(bool visited) {
  if (visited == FVisited) return;
  FVisited = visited;
  ChangeColors();
}

void TKvlLinkLabel::SetAutoColors(bool autoColors) {
  if (autoColors == FSetAutoColors) return;
  FSetAutoColors = autoColors;
  ChangeColors();
}

void TKvlLinkLabel::SetColorUnvisited(const QColor& color) {
  if (color == FColorUnvisited) return;
  FColorUnvisited = color;
  // With automatic colours on, the value is just stored; SetAutoColors(false) brings it into view
  // later.
  if (!FSetAutoColors) ChangeColors();
}

void TKvlLinkLabel::SetColorVisited(const QColor& color) {
  if (color == FColorVisited) return;
  FColorVisited = color;
  if (!FSetAutoColors) ChangeColors();
}

QColor TKvlLinkLabel::ShownColor() const { return palette().color(QPalette::Active, QPalette::WindowText); }

void TKvlLinkLabel::ChangeColors() {
  const QColor color = FSetAutoColors ? (FVisited ? kStandardVisited : kStandardUnvisited)
                                      : (FVisited ? FColorVisited : FColorUnvisited);
  QPalette colours = palette();
  // The disabled group keeps the style's grey, so a disabled link looks disabled.
  colours.setColor(QPalette::Active, QPalette::WindowText, color);
  colours.setColor(QPalette::Inactive, QPalette::WindowText, color);
  setPalette(colours);
}

void TKvlLinkLabel::Click() {
  // Set first, so slots connected to clicked() already see Visited() as true; a repeated click
  // still emits.
  SetVisited(true);
  emit clicked();
}

void TKvlLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Dragging off the label before releasing cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

void TKvlLinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Click();
    // Without the base call the key stays accepted and does not travel on to the parent.
    return;
  }
  QLabel::keyPressEvent(event);
}

void TKvlLinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetUnderline(true);
  setCursor(Qt::PointingHandCursor);
}

void TKvlLinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetUnderline(false);
  unsetCursor();
}

void TKvlLinkLabel::SetUnderline(bool underline) {
  QFont shown = font();
  shown.setUnderline(underline);
  setFont(shown);
}

}  // namespace korvel
