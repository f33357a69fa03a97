/*
 * Runs the desktop notifier against a real message bus started for the test, with a small
 * notification service on the other end. The service and the notifier use separate named
 * connections in this one process, so every wait must keep processing events for either side to
 * get its messages. A popup goes out as a Notify call, its number comes back in the reply, and an
 * ActionInvoked signal with that number asks for the window. The number is also sent with the next
 * popup.
 */
#include "ui/tray/TDesktopNotifier.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ui_test_support.h"

// POSIX leaves it to the program to declare this; the daemon is started with the test's own
// environment.
extern char** environ;

namespace korvel {
namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";

// The desktop's notification service as far as the client uses it: Notify answers with a
// number, and a chosen action comes back as the ActionInvoked signal.
class FakeNotificationService : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return QString(); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // False tells Qt that the call was not handled, so only Notify is recorded and answered.
    if (message.member() != QStringLiteral("Notify")) return false;
    Calls.push_back(message.arguments());
    connection.send(message.createReply(QVariant::fromValue(kId)));
    return true;
  }
  static constexpr uint kId = 7;
  std::vector<QList<QVariant>> Calls;
};

// A private message bus of its own, stopped by its PID.
class DesktopNotifierTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    const std::string socket = (Root() / "bus").string();
    // With --nofork the daemon stays the direct child, so the PID from the spawn is the one to
    // stop and wait for.
    std::vector<std::string> arguments = {"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork",
                                          "--address=unix:path=" + socket};
    // The pointers lead into the strings of arguments, which must stay unchanged until the spawn;
    // the list ends with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&m_daemon, argv[0], nullptr, nullptr, argv.data(), environ), 0) << "dbus-daemon is missing";
    // The spawn returns before the daemon is listening, so wait for its socket before connecting.
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return std::filesystem::exists(socket); }));
    m_address = QString::fromStdString("unix:path=" + socket);
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    // TearDown also runs when SetUp has failed. The PID is then still -1, and kill with -1 would
    // signal every process the user may signal.
    if (m_daemon > 0) {
      ::kill(m_daemon, SIGTERM);
      ::waitpid(m_daemon, nullptr, 0);
    }
    test::UiTest::TearDown();
  }

  pid_t m_daemon = -1;
  QString m_address;
};

TEST_F(DesktopNotifierTest, SendsThePopupTextAndItsActionBringsTheWindowBack) {
  QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
  ASSERT_TRUE(service.isConnected());
  FakeNotificationService fake;
  ASSERT_TRUE(service.registerVirtualObject(QString::fromLatin1(kPath), &fake));
  ASSERT_TRUE(service.registerService(QString::fromLatin1(kService)));

  // The connection name differs from the service's, because Qt returns the existing connection
  // when a name is used again.
  TDesktopNotifier notifier(nullptr, QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
  int shown = 0;
  QObject::connect(&notifier, &TDesktopNotifier::ShowWindowRequested, [&shown] { ++shown; });
  notifier.Notify(QStringLiteral("KORVEL Connect"), QStringLiteral("There is more news available."));
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return notifier.LastNotificationId() == FakeNotificationService::kId; }));
  ASSERT_EQ(fake.Calls.size(), 1u);
  const QList<QVariant>& call = fake.Calls[0];
  // The standard Notify call has eight arguments; 1 is the number to replace, 3 the title, 4 the
  // text and 5 the actions.
  ASSERT_EQ(call.size(), 8);
  EXPECT_EQ(call[3].toString().toStdString(), "KORVEL Connect");
  EXPECT_EQ(call[4].toString().toStdString(), "There is more news available.");
  EXPECT_TRUE(call[5].toStringList().contains(QStringLiteral("default")));

  auto invoke = [&](uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kService),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    service.send(signal);
  };
  // Number 8 goes first on the same connection, so it has arrived before 7 raises the count. A
  // notifier that ignored the number would end at 2.
  invoke(FakeNotificationService::kId + 1);  // another program's notification
  invoke(FakeNotificationService::kId);
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return shown > 0; }));
  EXPECT_EQ(shown, 1);

  // A second notification replaces the first instead of stacking up.
  notifier.Notify(QStringLiteral("KORVEL Connect"), QStringLiteral("There are new updates available."));
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return fake.Calls.size() == 2; }));
  EXPECT_EQ(fake.Calls[1][1].toUInt(), FakeNotificationService::kId);
}

}  // namespace
}  // namespace korvel
