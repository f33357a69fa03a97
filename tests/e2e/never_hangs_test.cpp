// An unattended update that cannot be done must end by itself, with exit code 1, one line on
// standard error and nothing written into the installation folder, also where a display is
// reachable: nobody is there to answer a box.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "e2e/E2eFixture.h"

namespace korvel::e2e {
namespace {

using test::WriteTextFile;

// A failed run ends at once; a box waiting for OK would keep it far beyond this.
constexpr std::chrono::seconds kFailureLimit{10};

class NeverHangsTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    WriteTextFile(Root() / "v1" / "readme.txt", "Demo 1\n");
    Publish("DemoApp", "1.0.0.0", Root() / "v1", "readme.txt");
    StartDisplay();
  }

  void TearDown() override {
    // Asked to end, the server takes its lock and socket away; killed, it would leave them, and
    // later runs would find every display number taken.
    if (m_display) {
      ::kill(m_display->Pid(), SIGTERM);
      m_display->Wait(std::chrono::seconds(5));
      m_display.reset();
    }
    E2eTest::TearDown();
  }

  // Whether an X server holds the display: its lock file names a process that is alive.
  static bool DisplayInUse(int display) {
    std::ifstream lock("/tmp/.X" + std::to_string(display) + "-lock");
    long pid = 0;
    if (!(lock >> pid) || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  }

  // A real X display of the test's own, as a desktop session or an ssh -X login has one.
  void StartDisplay() {
    for (int display = 240; display < 280; ++display) {
      if (DisplayInUse(display)) continue;
      // What a killed server left behind would pass for the new server's socket at once.
      const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
      std::error_code ignored;
      fs::remove("/tmp/.X" + std::to_string(display) + "-lock", ignored);
      fs::remove(socket, ignored);
      const std::string name = ":" + std::to_string(display);
      auto server = std::make_unique<TChildProcess>(
          std::vector<std::string>{"/usr/bin/Xvfb", name, "-screen", "0", "800x600x24", "-nolisten",
                                   "tcp"},
          std::map<std::string, std::optional<std::string>>{}, Logs(), "xvfb");
      if (!WaitUntil([&] { return fs::exists(socket) || server->Poll().has_value(); },
                     std::chrono::seconds(5)) ||
          server->Poll().has_value()) {
        continue;
      }
      m_display = std::move(server);
      ClientEnvironment["DISPLAY"] = name;
      return;
    }
    FAIL() << "Xvfb did not start";
  }

  // Runs the unattended update and checks how it ended.
  void ExpectFailureWithinLimit(const std::string& app, const std::string& server) {
    const fs::path install = Root() / "install";
    auto run = Start(BinaryPath("KorvelUpdater"), {app, server, install.string()}, "run");
    const std::optional<int> code = run->Wait(kFailureLimit);
    ASSERT_TRUE(code.has_value()) << "still running after " << kFailureLimit.count()
                                  << " s: " << run->Err();
    EXPECT_EQ(*code, 1);
    const std::string err = run->Err();
    // One clear line, nothing else.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find_first_not_of(" \t\r\n"), std::string::npos) << "nothing on standard error";
    EXPECT_TRUE(FolderEntries(install).empty()) << "the installation folder was written to";
    RecordProperty("stderr", err);
  }

  std::unique_ptr<TChildProcess> m_display;
};

TEST_F(NeverHangsTest, UnknownApplication) {
  Serve();
  ExpectFailureWithinLimit("NoSuchApplication", "Internal-RC");
}

TEST_F(NeverHangsTest, UnknownServerName) {
  // Any other channel name means the release channel, which offers only the client itself.
  Serve();
  ExpectFailureWithinLimit("DemoApp", "No-Such-Channel");
}

TEST_F(NeverHangsTest, ServerRefusesConnectionsOnAFreshUserFolder) {
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(test::FindFreeLoopbackPort()) + "/";
  ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = closed + "updates/";
  ClientEnvironment["KORVEL_SITE_URL"] = closed;
  ClientEnvironment["KORVEL_PROBE_URL"] = closed;
  ExpectFailureWithinLimit("DemoApp", "Internal-RC");
}

TEST_F(NeverHangsTest, NoConnectionAndTheProbeAnswersNotFound) {
  Serve();
  ClientEnvironment["KORVEL_TEST_CONNECTION_STATE"] = "absent";
  ClientEnvironment["KORVEL_PROBE_URL"] = BaseUrl() + "no-such-page";
  ExpectFailureWithinLimit("DemoApp", "Internal-RC");
}

}  // namespace
}  // namespace korvel::e2e
