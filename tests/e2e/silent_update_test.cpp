// The unattended update from the command line, against a real web server.
#include <gtest/gtest.h>

#include "config/Folders.h"
#include "e2e/E2eFixture.h"

namespace korvel::e2e {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

class SilentUpdateTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    m_install = Root() / "install" / "Demo App";
    // Version 1 and version 2 of a small application: one file changes, one stays, one is
    // dropped, one is added, and a program in a subfolder keeps being executable.
    const fs::path v1 = Root() / "v1";
    WriteExecutable(v1 / "bin" / "demo.sh", "#!/bin/sh\necho demo 1\n");
    WriteTextFile(v1 / "data" / "settings.ini", "[demo]\ncolour=blue\n");
    WriteTextFile(v1 / "readme.txt", "Demo 1\n");
    WriteTextFile(v1 / "old-only.txt", "only in version 1\n");
    const fs::path v2 = Root() / "v2";
    WriteExecutable(v2 / "bin" / "demo.sh", "#!/bin/sh\necho demo 2\n");
    WriteTextFile(v2 / "data" / "settings.ini", "[demo]\ncolour=blue\n");
    WriteTextFile(v2 / "readme.txt", "Demo 2\n");
    WriteTextFile(v2 / "docs" / "new.txt", "new in version 2\n");
  }

  // The unattended update of DemoApp from the channel whose address is the default server.
  std::unique_ptr<TChildProcess> RunUpdate(const std::string& logName) {
    return Start(BinaryPath("KorvelUpdater"), {"DemoApp", "Internal-RC", m_install.string()},
                 logName);
  }

  fs::path RollBackFolder() const {
    return fs::path(GetSharedCacheFolder()) / "KorvelCache" / "RollBackInfo" / "DemoApp";
  }

  fs::path m_install;
};

TEST_F(SilentUpdateTest, InstallsIntoAnEmptyFolderThenUpdatesToTheNewerVersion) {
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();

  auto first = RunUpdate("first");
  ASSERT_EQ(first->Wait(), 0) << first->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
  EXPECT_TRUE(IsExecutable(m_install / "bin" / "demo.sh"));

  Publish("DemoApp", "2.0.0.0", Root() / "v2", "demo.sh");
  auto second = RunUpdate("second");
  ASSERT_EQ(second->Wait(), 0) << second->Err();
  // Equal file for file: the dropped file is gone, the added one is there.
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v2"));
  EXPECT_FALSE(fs::exists(m_install / "old-only.txt"));
  EXPECT_TRUE(IsExecutable(m_install / "bin" / "demo.sh"));
  // The files the update replaced are kept as they were; an unchanged file is not.
  EXPECT_EQ(ReadTextFile(RollBackFolder() / "readme.txt"), "Demo 1\n");
  EXPECT_EQ(ReadTextFile(RollBackFolder() / "bin" / "demo.sh"), "#!/bin/sh\necho demo 1\n");
  EXPECT_FALSE(fs::exists(RollBackFolder() / "data" / "settings.ini"));
}

// The unattended update never touches the window system: a display that cannot be reached
// (a closed ssh -X session, a stale DISPLAY in a cron environment) changes nothing.
TEST_F(SilentUpdateTest, ADisplayThatCannotBeReachedDoesNotStopTheRun) {
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  ClientEnvironment["DISPLAY"] = ":997";
  auto run = RunUpdate("no-display");
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
  EXPECT_TRUE(IsExecutable(m_install / "bin" / "demo.sh"));
}

TEST_F(SilentUpdateTest, AFailedCopyLeavesTheFolderAsItWasAndExitsWithOne) {
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  auto first = RunUpdate("first");
  ASSERT_EQ(first->Wait(), 0) << first->Err();

  // Version 2 needs the folder "docs"; a regular file of that name stands in the way (which
  // stops root as well as anybody). readme.txt and demo.sh would be replaced before or after.
  WriteTextFile(m_install / "docs", "a file where a folder is needed\n");
  const auto before = FolderDigests(m_install);
  const auto entriesBefore = FolderEntries(m_install);
  Publish("DemoApp", "2.0.0.0", Root() / "v2", "demo.sh");

  // A German system: the run still speaks English, the system's error text included.
  ClientEnvironment["LC_ALL"] = "de_DE.UTF-8";
  ClientEnvironment["LANG"] = "de_DE.UTF-8";
  auto failing = RunUpdate("failing");
  const std::optional<int> code = failing->Wait();
  ASSERT_TRUE(code.has_value()) << "the update did not end within the limit";
  EXPECT_EQ(*code, 1);
  const std::string err = failing->Err();
  EXPECT_NE(err.find("Could not copy file: " + (m_install / "docs" / "new.txt").string()),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Not a directory"), std::string::npos) << err;
  EXPECT_EQ(FolderDigests(m_install), before);
  EXPECT_EQ(FolderEntries(m_install), entriesBefore);
  EXPECT_TRUE(IsExecutable(m_install / "bin" / "demo.sh"));
}

}  // namespace
}  // namespace korvel::e2e
