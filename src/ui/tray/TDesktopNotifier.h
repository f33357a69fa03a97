// New items told through the desktop's notification service, where no notification area shows
// the tray icon or a program may not place its own window at a screen corner (Wayland).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace korvel {

class TDesktopNotifier : public QObject {
  Q_OBJECT

 public:
  explicit TDesktopNotifier(QObject* parent = nullptr);

  // Sends the popup's title and message with an action that shows the main window.
  void Notify(const QString& title, const QString& text);

  // How a notification leaves: the session bus unless a test records it instead.
  std::function<void(const QString& title, const QString& text)> Send;

 signals:
  // The person chose the notification's action.
  void ShowWindowRequested();

 private slots:
  void OnActionInvoked(uint id, const QString& action);

 private:
  void SendOverSessionBus(const QString& title, const QString& text);

  uint m_lastId = 0;
};

}  // namespace korvel
