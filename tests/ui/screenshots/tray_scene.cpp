// "tray": the client's icon in the notification area (trayer under Xvfb) with its default
// picture, and beside it the icon the window and the dialogs show: both the application icon.
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include <memory>

#include "screenshot_scene.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/tray/TTrayIcon.h"

namespace korvel::screenshots {
namespace {

class TTrayScene : public TScreenshotScene {
 public:
  TTrayScene() : m_window(std::make_unique<QWidget>()), m_tray(m_window.get()) {
    m_tray.ShowTrayIcon();
  }

  QWidget* Widget() override { return m_window.get(); }

  // The icon is placed once the tray host has taken it in.
  bool Ready() override { return m_tray.TrayIcon->geometry().isValid(); }

  // The notification area's strip around the icon, enlarged so the picture can be judged,
  // with the icon the dialogs and the window use beside it.
  QPixmap Grab() override {
    const QRect icon = m_tray.TrayIcon->geometry();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap strip = screen->grabWindow(0, icon.x() - 8, icon.y() - 4, icon.width() + 16, icon.height() + 8);
    const QPixmap logo = LogoPicture();
    QPixmap picture(strip.width() * 4 + logo.width() * 2 + 48, std::max(strip.height() * 4, logo.height() * 2) + 16);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(QRect(8, 8, strip.width() * 4, strip.height() * 4), strip);
    painter.drawPixmap(QRect(strip.width() * 4 + 32, 8, logo.width() * 2, logo.height() * 2), logo);
    return picture;
  }

 private:
  std::unique_ptr<QWidget> m_window;
  TTrayIcon m_tray;
};

const bool kRegistered = RegisterScene("tray", [] { return std::make_unique<TTrayScene>(); });

}  // namespace
}  // namespace korvel::screenshots
