// Which program starts at log-on is decided by interactive runs only: an unattended update or a
// cache clearing, started from any folder, leaves the entry as it finds it.
#include <gtest/gtest.h>

#include "E2eFixture.h"
#include "platform/LogonStart.h"

namespace korvel::e2e {
namespace {

class LogonStartTest : public E2eTest {
 protected:
  // Runs the client with arguments to its end, expecting exit code 0.
  void Run(const std::vector<std::string>& arguments, const std::string& logName) {
    auto run = Start(BinaryPath("KorvelUpdater"), arguments, logName);
    EXPECT_EQ(run->Wait(), 0) << logName << ": " << run->Err();
  }
};

TEST_F(LogonStartTest, UnattendedRunsNeitherCreateNorChangeTheEntry) {
  const fs::path v1 = Root() / "v1";
  test::WriteTextFile(v1 / "readme.txt", "Demo 1\n");
  Publish("DemoApp", "1.0.0.0", v1);
  Serve();
  const fs::path entry = AutostartEntryPath(BinaryPath("KorvelUpdater").string());
  ASSERT_FALSE(entry.empty());
  const std::vector<std::string> update = {"DemoApp", "Internal-RC", (Root() / "install").string()};

  Run({"-c"}, "clear");
  Run(update, "update");
  EXPECT_FALSE(fs::exists(entry)) << "an unattended run made itself the program started at log-on";
  EXPECT_EQ(FolderDigests(Root() / "install"), FolderDigests(v1));

  // Another installation's entry stays byte for byte.
  const std::string other = "[Desktop Entry]\nType=Application\nName=KORVEL Connect\nExec=/opt/korvel/KorvelUpdater -s\n";
  test::WriteTextFile(entry, other);
  Run({"-c"}, "clear-again");
  Run(update, "update-again");
  EXPECT_EQ(test::ReadTextFile(entry), other);
}

}  // namespace
}  // namespace korvel::e2e
