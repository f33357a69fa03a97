// "tray_menu": the notification icon's menu while an update runs, its status line on top.
#include <QMenu>
#include <QWidget>

#include <memory>

#include "screenshot_scene.h"
#include "ui/tray/TTrayIcon.h"

namespace korvel::screenshots {
namespace {

class TTrayMenuScene : public TScreenshotScene {
 public:
  // m_tray takes the raw window pointer, so m_window must be declared, and thus constructed,
  // first.
  TTrayMenuScene() : m_window(std::make_unique<QWidget>()), m_tray(m_window.get()) {
    m_window->resize(320, 200);
    m_tray.Status = [] {
      TTrayStatus status;
      status.Operation = "Beam Designer";
      status.Percent = 42;
      return status;
    };
  }

  QWidget* Widget() override { return m_window.get(); }

  bool Ready() override {
    // popup returns at once, whereas exec would block the polling loop. The visibility check keeps
    // later polls from reopening a menu that is already up.
    if (!m_tray.mnuTray->isVisible()) m_tray.mnuTray->popup(m_window->mapToGlobal(QPoint(16, 16)));
    return m_tray.mnuTray->isVisible();
  }

  // The menu is a top-level window of its own, so grabbing Widget() would give the empty window
  // without it.
  QPixmap Grab() override { return m_tray.mnuTray->grab(); }

 private:
  std::unique_ptr<QWidget> m_window;
  TTrayIcon m_tray;
};

const bool kRegistered =
    RegisterScene("tray_menu", [] { return std::make_unique<TTrayMenuScene>(); });

}  // namespace
}  // namespace korvel::screenshots
