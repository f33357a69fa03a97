// The frame of the unattended update: its progress goes to standard error when that is a
// terminal, one line rewritten in place and ended before the operation's outcome is printed.
#include "ui/windowless/TWindowlessAppFrame.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "catalogue/TKorvelApplication.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// Points standard error at fd while it lives.
class TStandardErrorTo {
 public:
  explicit TStandardErrorTo(int fd) : m_saved(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    ::dup2(fd, STDERR_FILENO);
  }
  ~TStandardErrorTo() {
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
  }
  TStandardErrorTo(const TStandardErrorTo&) = delete;
  TStandardErrorTo& operator=(const TStandardErrorTo&) = delete;

 private:
  int m_saved;
};

// Runs an operation's progress through a frame made while standard error is fd.
void RunOperation(int fd) {
  TStandardErrorTo redirected(fd);
  TKorvelApplication application;
  application.Name = "Demo";
  TWindowlessAppFrame frame(application, [] { return nullptr; });
  frame.ShowProgressBar(true);
  frame.SetSetupName("Step 1/2: Downloading big.bin... · file 1 of 2 · 1.0 of 4.0 MB");
  frame.UpdateUI(utCancelledByUser);
}

// The frame reads the application's installation: the test's own home, not the user's.
class WindowlessAppFrameTest : public test::HermeticTest {};

TEST_F(WindowlessAppFrameTest, ProgressGoesToATerminalOnlyAndItsLineIsEnded) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_WRONLY | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  RunOperation(terminal);
  ::close(terminal);
  std::string shown;
  char buffer[256];
  pollfd waiting{master, POLLIN, 0};
  while (::poll(&waiting, 1, 200) > 0) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(master);
  EXPECT_NE(shown.find("\rStep 1/2: Downloading big.bin... · file 1 of 2 · 1.0 of 4.0 MB"), std::string::npos)
      << shown;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), '\n') << "the outcome starts on a line of its own";

  // Into a log file or a pipe a rewritten line would be noise.
  const std::string logPath = (Root() / "stderr.txt").string();
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(log, 0);
  RunOperation(log);
  ::close(log);
  EXPECT_EQ(test::ReadTextFile(logPath), "");
}

}  // namespace
}  // namespace korvel
