// The tray icon on a real X display (Xvfb) whose notification area appears late, as at log-on:
// trayer is started only after the client tried to show its icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/MessageTexts.h"
#include "ui/tray/TTrayIcon.h"
#include "ui/ui_test_support.h"

// POSIX leaves this declaration to the program. Passing it on gives each child the DISPLAY that
// the suite set-up sets.
extern char** environ;

namespace korvel {
namespace {

// A child process started directly and stopped by its PID.
class ChildProcess {
 public:
  // Taken by value because argv needs writable strings that live through the spawn call. The list
  // must end with a null pointer.
  explicit ChildProcess(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawnp returns an error number and leaves the PID unspecified on failure, so -1 is
    // stored to mark that there is no child.
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
  }
  ~ChildProcess() {
    // kill() with 0 or -1 would signal a whole group of processes instead of one child. After the
    // signal, waitpid() blocks until the child has ended.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  // A copy would stop and wait for the same PID a second time.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // With WNOHANG, waitpid() gives 0 only while the child still runs. The PID of an ended child, or
  // -1 on a later call, both count as not running.
  bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

 private:
  pid_t m_pid = -1;
};

class TrayHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Looks for a free display from 200 to 239. An existing socket means the number is taken, and
    // the loop ends with the first server that is kept.
    for (int display = 200; display < 240 && !s_display; ++display) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display))) continue;
      const std::string name = ":" + std::to_string(display);
      auto server = std::make_unique<ChildProcess>(
          std::vector<std::string>{"Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
      // Waits for the server's socket for at most 100 times 50 ms, about 5 seconds, and gives up
      // early if the server ends.
      for (int wait = 0; wait < 100 && server->Running(); ++wait) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!server->Running()) continue;
      ::setenv("DISPLAY", name.c_str(), 1);
      s_display = std::move(server);
    }
    ASSERT_TRUE(s_display) << "Xvfb did not start (scripts/install-deps installs it)";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps references to argc and argv, so they must outlive it. It also reads the
    // platform and display when constructed, hence both variables are set first.
    static int argc = 1;
    static char program[] = "tray_host_tests";
    static char* argv[] = {program, nullptr};
    s_application = std::make_unique<QApplication>(argc, argv);
    BuildMessageTexts();
  }
  static void TearDownTestSuite() {
    // The application goes first, while the X server it is connected to still runs.
    s_application.reset();
    s_display.reset();
  }

  static std::unique_ptr<ChildProcess> s_display;
  static std::unique_ptr<QApplication> s_application;
};

std::unique_ptr<ChildProcess> TrayHostTest::s_display;
std::unique_ptr<QApplication> TrayHostTest::s_application;

TEST_F(TrayHostTest, IconAppearsOnceANotificationAreaTurnsUp) {
  // Without a QApplication, creating the widget below would abort the program.
  ASSERT_TRUE(s_application);
  QWidget window;
  TTrayIcon tray(&window);
  // The test makes this one attempt itself; the icon's later appearance has to come from
  // tmrTrayRetry.
  tray.ShowTrayIcon();
  EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "no tray host yet";
  EXPECT_FALSE(tray.TrayIcon->isVisible());
  EXPECT_TRUE(tray.tmrTrayRetry->isActive()) << "the retry timer runs";

  ChildProcess trayer({"trayer"});
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return trayer.Running() && QSystemTrayIcon::isSystemTrayAvailable(); }))
      << "trayer did not start (scripts/install-deps installs it)";
  // The next tick of the retry timer shows the icon, and the host embeds it.
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return tray.TrayIcon->isVisible() && !tray.tmrTrayRetry->isActive(); }));
  // The icon can count as visible before the host has given it a place, so its geometry is waited
  // for separately.
  EXPECT_TRUE(test::ProcessEventsUntil([&] { return tray.TrayIcon->geometry().isValid(); }));
  EXPECT_FALSE(tray.UseNotificationFallback());
}

}  // namespace
}  // namespace korvel
