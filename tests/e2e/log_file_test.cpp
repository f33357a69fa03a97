// The programs' log files: an unattended update leaves its steps and result there, debug lines
// come with the switch, and the account of a proxy never appears.
#include <gtest/gtest.h>

#include "E2eFixture.h"
#include "platform/InstanceLock.h"
#include "startup/HiddenSettings.h"
#include "support/TinyproxyServer.h"

namespace korvel::e2e {
namespace {

using test::ReadTextFile;

// Each test prepares ClientEnvironment, starts a built program, waits for its end and then
// searches the log text; the log has to be read after Wait because its last line reports the exit
// code.
class LogFileTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // This must be in place before a program starts: it puts the logs below the test's own root,
    // where LogOf looks for them.
    ClientEnvironment["XDG_STATE_HOME"] = (Root() / "state").string();
    m_install = Root() / "install" / "DemoApp";
    WriteExecutable(Root() / "v1" / "bin" / "demo.sh", "#!/bin/sh\necho demo\n");
    test::WriteTextFile(Root() / "v1" / "readme.txt", "Demo\n");
  }

  // The log is named after the program, so FileSwapper's is state/Korvel/Connect/FileSwapper.log,
  // and two processes of one program share a file.
  static std::string LogOf(const fs::path& root, const std::string& program) {
    return ReadTextFile(root / "state" / "Korvel" / "Connect" / (program + ".log"));
  }
  std::string ClientLog() const { return LogOf(Root(), "KorvelUpdater"); }

  // Looks for each part anywhere in the log, so a part may be just the start of a line and the
  // order of lines is not checked. EXPECT rather than ASSERT lets one run report all missing
  // parts.
  static void ExpectLines(const std::string& log, const std::vector<std::string>& parts) {
    for (const std::string& part : parts)
      EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
  }

  fs::path m_install;
};

TEST_F(LogFileTest, UnattendedUpdateThroughAProxyLogsItsStepsButNotTheAccount) {
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  fs::create_directories(Root() / "proxy");
  test::TinyproxyServer proxy(Root() / "proxy");
  ASSERT_TRUE(proxy.Start());
  // An inherited no_proxy could exempt the server from the proxy; the update would then succeed
  // without the account whose absence from the log is tested.
  for (const char* name : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
    ClientEnvironment[name] = std::nullopt;
  }
  // The proxy refuses every request without this account, so the update shows it was used.
  ClientEnvironment["http_proxy"] = std::string("http://") + test::TinyproxyServer::kUser + ":" +
                                    test::TinyproxyServer::kPassword +
                                    "@127.0.0.1:" + std::to_string(proxy.Port()) + "/";
  // The three arguments leave no room for a flag: the debug marker switches debug lines on.
  test::WriteTextFile(DebugMarkerPath(), "");

  auto run =
      Start(BinaryPath("KorvelUpdater"), {"DemoApp", "Internal-RC", m_install.string()}, "update");
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  // The log's claim of success counts for little unless the files really arrived.
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));

  const std::string log = ClientLog();
  // Parts stop where the text may vary, such as after "0." in the version. The folder is passed
  // without a trailing slash, but the closing line shows it with one.
  ExpectLines(log, {"INFO  KorvelUpdater 0.", "\"DemoApp\" \"Internal-RC\"",
                    "INFO  Update of DemoApp to 1.0.0.0 started in " + m_install.string(),
                    "DEBUG   new: bin/demo.sh", "DEBUG   new: readme.txt",
                    "INFO  Update of DemoApp to 1.0.0.0 succeeded (download result",
                    "INFO  Unattended update of DemoApp from Internal-RC into " +
                        m_install.string() + "/ finished",
                    "INFO  Ended with exit code 0"});
  EXPECT_EQ(log.find(test::TinyproxyServer::kPassword), std::string::npos) << log;
  // The bare user name might occur in ordinary text, so it is looked for as it stands in a URL:
  // before ":" with a password, or before "@" without one.
  EXPECT_EQ(log.find(std::string(test::TinyproxyServer::kUser) + ":"), std::string::npos) << log;
  EXPECT_EQ(log.find(std::string(test::TinyproxyServer::kUser) + "@"), std::string::npos) << log;
}

TEST_F(LogFileTest, FailedUnattendedUpdateLogsWhatStandardErrorSays) {
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  // DemoApp is published and served, so the unknown name is what makes this run fail.
  auto run = Start(BinaryPath("KorvelUpdater"), {"NoSuchApp", "Internal-RC", m_install.string()},
                   "failing");
  ASSERT_EQ(run->Wait(), 1);
  const std::string err = run->Err();
  const std::string prefix = "KORVEL Connect: ";
  ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
  ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 1)
      << "one line on standard error, as before: " << err;
  // Cuts off the prefix and the final newline: "KORVEL Connect: abc\n" has 20 characters and the
  // prefix 16, which leaves 20 - 16 - 1 = 3, "abc". The checks above guarantee at least 17
  // characters, so the subtraction cannot wrap around.
  const std::string reason = err.substr(prefix.size(), err.size() - prefix.size() - 1);
  ExpectLines(ClientLog(), {"INFO  Unattended update of NoSuchApp from Internal-RC into " +
                                m_install.string() + "/ failed: " + reason,
                            "INFO  Ended with exit code 1"});
  EXPECT_EQ(ClientLog().find("DEBUG"), std::string::npos) << "no debug lines without the switch";
}

// Support reads the log and the output of unattended runs in a terminal: an application name
// that carries terminal controls (a title change, a bell, a screen wipe) reaches both escaped.
TEST_F(LogFileTest, OutsideTextReachesTheLogAndStandardErrorWithItsControlsEscaped) {
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  // A hex escape takes in all hex digits that follow it, so each one here is followed by a
  // character that is not a hex digit, or by the end of the literal.
  const std::string name = "No\x1b]0;owned\x07Such\x1b[2JApp\x9b";
  // The doubled backslashes stand for single ones: the escape byte is expected as the two
  // characters \e, the bell as \a and the byte 0x9b as the four characters \x9b.
  const std::string escaped = "No\\e]0;owned\\aSuch\\e[2JApp\\x9b";
  auto run =
      Start(BinaryPath("KorvelUpdater"), {name, "Internal-RC", m_install.string()}, "controls");
  ASSERT_EQ(run->Wait(), 1);
  const std::string err = run->Err();
  const std::string log = ClientLog();
  for (const std::string* text : {&err, &log}) {
    // Where char is signed, a failure on '\x9b' prints -101, which is 155 - 256.
    for (const char control : {'\x1b', '\x07', '\x9b', '\r'}) {
      EXPECT_EQ(text->find(control), std::string::npos)
          << static_cast<int>(control) << " in " << *text;
    }
  }
  // Finding no control bytes would also be true of a program that dropped them or the whole name;
  // this shows they were rewritten.
  EXPECT_NE(err.find(escaped), std::string::npos) << err;
  ExpectLines(log, {"\"" + escaped + "\" \"Internal-RC\"",
                    "INFO  Unattended update of " + escaped + " from Internal-RC into "});
}

TEST_F(LogFileTest, DebugFlagOnTheCommandLineAddsDebugLines) {
  // Without a display the window cannot open: the run ends at once, its log written.
  auto run = Start(BinaryPath("KorvelUpdater"), {"--DEBUGUPDATER"}, "debug");
  ASSERT_EQ(run->Wait(), 1);
  ExpectLines(
      ClientLog(),
      {"debug lines on", "DEBUG Runtime flags folder ",
       "INFO  No graphical display: only the unattended update and clearing the cache can run",
       "INFO  Ended with exit code 1"});
}

TEST_F(LogFileTest, ASecondCopyLogsItsHandOverAndTheUpdateItCouldNotDo) {
  // A running copy resident in the tray, on a screen nobody sees, that never goes online.
  ClientEnvironment["QT_QPA_PLATFORM"] = "offscreen";
  ClientEnvironment["KORVEL_TEST_CONNECTION_STATE"] = "absent";
  auto running = Start(BinaryPath("KorvelUpdater"), {"-s"}, "running");
  // The second copy must not start before the lock is taken, or it could become the running copy
  // itself. Poll ends the wait early if the first copy has exited, which the next check then
  // reports.
  ASSERT_TRUE(
      WaitUntil([&] { return IsInstanceLockTaken("KorvelUpdater.exe") || running->Poll(); }));
  ASSERT_FALSE(running->Poll()) << running->Err();

  auto second =
      Start(BinaryPath("KorvelUpdater"), {"DemoApp", "Internal-RC", m_install.string()}, "second");
  ASSERT_EQ(second->Wait(), 1) << second->Err();
  // Both copies write to this log. Nothing is published or served here, so exit code 1 alone would
  // not show why the update was not done; the logged reason does.
  ExpectLines(
      ClientLog(),
      {"INFO  Another copy is running: mode 0 handed over to it",
       "INFO  Unattended update of DemoApp not done: Another copy of KORVEL Connect is running."});
}

TEST_F(LogFileTest, FileSwapperLogsWhyItDidNothing) {
  // A single argument is too few for the swapper, so it ends before replacing anything, yet its
  // log still records the argument it was given.
  auto run = Start(BinaryPath("FileSwapper"), {"/only/the/target"}, "swapper");
  ASSERT_EQ(run->Wait(), 1);
  ExpectLines(LogOf(Root(), "FileSwapper"),
              {"INFO  FileSwapper 0.", "\"/only/the/target\"",
               "INFO  Not all parameters have been specified.", "INFO  Ended with exit code 1"});
}

}  // namespace
}  // namespace korvel::e2e
