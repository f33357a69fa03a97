// The notification-area icon: its three pictures, hint and menu, and the retry timer for a
// desktop whose notification area is not there (yet).
#pragma once

#include <QIcon>
#include <QObject>

#include <functional>

#include "app/TTrayState.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace korvel {

class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  // window: the main window, whose visibility decides which menu entries show.
  explicit TTrayIcon(QWidget* window);

  // Makes the icon visible; when the desktop has no notification area, the retry timer tries
  // again every 2000 ms until it has one.
  void ShowTrayIcon();
  // Hides the icon and stops retrying (the one-job modes have no icon).
  void HideTrayIcon();
  // The icon sits in a notification area now, so a hidden window can be brought back through it.
  bool IsShown() const;
  // Sets the decided picture and hint, and shows the icon when the decision asks for it.
  void Apply(const TTrayDecision& decision);
  // New items go out as desktop notifications: the notification area stayed absent.
  bool UseNotificationFallback() const { return m_state.UseNotificationFallback(); }
  TTrayImage Image() const { return m_image; }

  // The picture for an image index: the icon theme's, else our own drawing.
  static QIcon Picture(TTrayImage image);

  QSystemTrayIcon* TrayIcon;
  QMenu* mnuTray;
  // What the client is doing or last did; a line to read, not to click.
  QAction* mnuStatus;
  QAction* mnuCheckNow;
  QAction* mnuShowWindow;
  QAction* mnuHideWindow;
  QAction* mnuExit;
  QTimer* tmrTrayRetry;

  // Whether the desktop offers a notification area (tests replace it).
  std::function<bool()> TrayAvailable;
  // The status for the menu's first line, asked for each time the menu opens.
  std::function<TTrayStatus()> Status;
  // The person's requests: "Check for updates now", a click on the icon or "Show window",
  // "Hide window", "Exit".
  std::function<void()> OnCheckNow;
  std::function<void()> OnShowWindow;
  std::function<void()> OnHideWindow;
  std::function<void()> OnExit;

 private:
  QWidget* m_window;
  TTrayState m_state;
  TTrayImage m_image = tiDefault;
};

}  // namespace korvel
