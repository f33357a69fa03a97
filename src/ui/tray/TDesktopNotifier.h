// New items told through the desktop's notification service, where no notification area shows
// the tray icon or a program may not place its own window at a screen corner (Wayland).
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace korvel {

class TDesktopNotifier : public QObject {
  Q_OBJECT

 public:
  // bus: where the desktop's notification service is (the session bus; tests bring their own).
  explicit TDesktopNotifier(QObject* parent = nullptr, const QDBusConnection& bus = QDBusConnection::sessionBus());

  // Sends the popup's title and message with an action that shows the main window.
  void Notify(const QString& title, const QString& text);

  // The number the service gave the last notification; 0 before any.
  uint LastNotificationId() const { return m_lastId; }

  // How a notification leaves: the bus unless a test records it instead.
  std::function<void(const QString& title, const QString& text)> Send;

 signals:
  // The person chose the notification's action.
  void ShowWindowRequested();

 private slots:
  void OnActionInvoked(uint id, const QString& action);

 private:
  void SendOverBus(const QString& title, const QString& text);

  QDBusConnection m_bus;
  uint m_lastId = 0;
};

}  // namespace korvel
