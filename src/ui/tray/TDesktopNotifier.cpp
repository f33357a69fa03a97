/*
 * Sends notifications over D-Bus and turns an action on the latest one into ShowWindowRequested.
 * Notify goes through Send, which is SendOverBus unless replaced; the reply brings the number kept
 * in m_lastId, which the next message names for replacement and OnActionInvoked compares with.
 */
#include "ui/tray/TDesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "common/KvlLogging.h"
#include "ui/widgets/TranslatedText.h"

namespace korvel {

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

}  // namespace

TDesktopNotifier::TDesktopNotifier(QObject* parent, const QDBusConnection& bus) : QObject(parent), m_bus(bus) {
  Send = [this](const QString& title, const QString& text) { SendOverBus(title, text); };
  // The service can announce actions on other programs' notifications as well, hence the number
  // check in OnActionInvoked.
  m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                        QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
                                        SLOT(OnActionInvoked(uint, QString)));
}

void TDesktopNotifier::Notify(const QString& title, const QString& text) { Send(title, text); }

void TDesktopNotifier::SendOverBus(const QString& title, const QString& text) {
  // A plain asynchronous call: an interface object would first ask the service to describe
  // itself, synchronously, on the interface thread.
  QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                        QString::fromLatin1(kInterface), QStringLiteral("Notify"));
  // Actions go as pairs of key and label. In the message, a number of 0 replaces nothing, and the
  // final -1 leaves the display time to the service.
  const QStringList actions{QStringLiteral("default"), Tr("Show window")};
  // Replaces the previous notification rather than stacking one per refresh.
  message << title << m_lastId << QStringLiteral("korvel-connect") << title << text << actions << QVariantMap() << -1;
  const QDBusPendingCall call = m_bus.asyncCall(message);
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    const QDBusPendingReply<uint> reply = *finished;
    // A failed call is only logged, and m_lastId keeps the earlier number.
    if (reply.isError()) {
      LogInfo("Desktop notification failed: " + reply.error().message().toStdString());
    } else {
      m_lastId = reply.value();
    }
    finished->deleteLater();
  });
}

void TDesktopNotifier::OnActionInvoked(uint id, const QString& /*action*/) {
  // Zero means the service has given no number yet, so it matches nothing.
  if (id != 0 && id == m_lastId) emit ShowWindowRequested();
}

}  // namespace korvel
