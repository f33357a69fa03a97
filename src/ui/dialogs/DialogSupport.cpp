/*
 * Prepares texts, window placement and pictures for the dialogs. Tr translates a core text and
 * hands it to QtText for the line breaks. The firewall and globe pictures are painted onto
 * transparent pixmaps from back to front, so the order of the drawing steps decides what covers
 * what. The picture and placement functions need a running QApplication, because pixmaps, the
 * style and the screen depend on it.
 */
#include "ui/dialogs/DialogSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "common/Translate.h"
#include "ui/resources/ApplicationIcon.h"

namespace korvel {

QString QtText(const std::string& text) {
  QString result = QString::fromStdString(text);
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

QString Tr(const std::string& text) { return QtText(TranslateText(text)); }

void SetWhiteBackground(QWidget* window) {
  // Setting the palette colour alone is not enough for a child widget, which does not paint its
  // background unless auto-fill is on.
  window->setAutoFillBackground(true);
  QPalette white = window->palette();
  white.setColor(QPalette::Window, Qt::white);
  window->setPalette(white);
}

void CenterOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // frameGeometry includes the title bar once the window has one, and move() places that same
  // outer corner. On an available area of 1920 x 1040 at the origin, a 369 x 335 window goes to
  // (775, 352).
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

QPixmap LogoPicture() {
  const QIcon windowIcon = QApplication::windowIcon();
  // Dialogs shown before the main window exists (the language choice) still show our icon.
  const QIcon icon = windowIcon.isNull()
                         ? ApplicationIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32))
                         : windowIcon;
  const QPixmap picture = icon.pixmap(32, 32);
  // The style's icon may come no larger than 16 pixels; the dialogs have room for 32.
  return picture.width() >= 32 ? picture : picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap FirewallPicture() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // Flames behind the wall.
  QPainterPath flame;
  // The flame reaches down to y = 18 while the wall starts at 15, so the bricks painted later hide
  // its flat lower edge.
  flame.moveTo(6, 18);
  flame.cubicTo(4, 8, 12, 10, 11, 1);
  flame.cubicTo(18, 6, 16, 10, 20, 6);
  flame.cubicTo(26, 10, 28, 14, 26, 18);
  flame.closeSubpath();
  painter.fillPath(flame, QColor(0xF0, 0x8A, 0x24));
  // Three courses of bricks, each shifted by half a brick.
  painter.setPen(QPen(QColor(0xF2, 0xE6, 0xD8), 1));
  painter.setBrush(QColor(0xB0, 0x3A, 0x2E));
  for (int row = 0; row < 3; ++row) {
    const int top = 15 + row * 5;
    const int shift = (row % 2 == 0) ? 0 : -5;
    // Bricks are 10 wide and cut off at both picture edges. In the shifted row the first one
    // starts at -5 and is drawn from 0 to 5, and the last one starts at 25 and ends at 32 instead
    // of 35.
    for (int left = shift; left < 32; left += 10) {
      painter.drawRect(QRectF(std::max(left, 0) + 0.5, top + 0.5, std::min(left + 10, 32) - std::max(left, 0) - 1, 4));
    }
  }
  return picture;
}

QPixmap GlobePicture(int width) {
  QPixmap picture(width, width);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF globe(2, 2, width - 4, width - 4);
  // The gradient's centre lies up and left of the globe's, which makes the sphere look lit from
  // there.
  QRadialGradient sea(globe.center() - QPointF(width / 6.0, width / 6.0), width / 1.6);
  sea.setColorAt(0, QColor(0x7F, 0xC4, 0xF5));
  sea.setColorAt(1, QColor(0x1C, 0x5A, 0xA8));
  painter.setPen(Qt::NoPen);
  painter.setBrush(sea);
  painter.drawEllipse(globe);
  // Land masses: a few soft blobs clipped to the sphere.
  QPainterPath sphere;
  sphere.addEllipse(globe);
  painter.setClipPath(sphere);
  painter.setBrush(QColor(0x4C, 0x9A, 0x4A));
  // The land masses are placed on a grid of 100 units, and u scales them to the requested width.
  const double u = width / 100.0;
  painter.drawEllipse(QRectF(18 * u, 20 * u, 30 * u, 22 * u));
  painter.drawEllipse(QRectF(30 * u, 40 * u, 16 * u, 34 * u));
  painter.drawEllipse(QRectF(58 * u, 18 * u, 28 * u, 18 * u));
  painter.drawEllipse(QRectF(62 * u, 38 * u, 18 * u, 26 * u));
  painter.setClipping(false);
  // Meridians and parallels.
  painter.setPen(QPen(QColor(255, 255, 255, 110), std::max(1.0, u * 0.8)));
  painter.setBrush(Qt::NoBrush);
  for (int step = 1; step <= 2; ++step) {
    // For a width of 92 the globe is 88 wide, so the insets are about 14.7 and 29.3 and the inner
    // ellipses about 58.7 and 29.3 across.
    const double inset = globe.width() * step / 6.0;
    painter.drawEllipse(globe.adjusted(inset, 0, -inset, 0));
    painter.drawEllipse(globe.adjusted(0, inset, 0, -inset));
  }
  painter.drawLine(QPointF(globe.center().x(), globe.top()), QPointF(globe.center().x(), globe.bottom()));
  painter.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
  painter.setPen(QPen(QColor(0x12, 0x3C, 0x70), std::max(1.0, u)));
  painter.drawEllipse(globe);
  return picture;
}

QIcon IconWithGap(const QIcon& icon, int size, int gap) {
  QPixmap picture(size + gap, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.drawPixmap(0, 0, icon.pixmap(size, size));
  // Painting has to be finished before the icon takes its copy of the pixmap.
  painter.end();
  return QIcon(picture);
}

}  // namespace korvel
