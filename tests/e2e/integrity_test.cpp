// What the unattended update does with a server that lies, an application that tries to pass
// for the client, a failed update and a process killed in the middle of its copy.
#include <gtest/gtest.h>

#include <random>

#include "config/Folders.h"
#include "e2e/E2eFixture.h"

namespace korvel::e2e {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

constexpr int kCrashFiles = 10;

class IntegrityTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    m_install = Root() / "install" / "Demo App";
    const fs::path v1 = Root() / "v1";
    const fs::path v2 = Root() / "v2";
    WriteExecutable(v1 / "bin" / "demo.sh", "#!/bin/sh\necho demo 1\n");
    WriteExecutable(v2 / "bin" / "demo.sh", "#!/bin/sh\necho demo 2\n");
    WriteTextFile(v1 / "old-only.txt", "only in version 1\n");
    WriteTextFile(v2 / "docs" / "new.txt", "new in version 2\n");
    for (int i = 0; i < kCrashFiles - 1; ++i) {
      const std::string name = "data/file" + std::to_string(i) + ".txt";
      WriteTextFile(v1 / name, "version 1 of " + name + "\n");
      WriteTextFile(v2 / name, "version 2 of " + name + ", longer\n");
    }
  }

  std::unique_ptr<TChildProcess> RunUpdate(const std::string& app, const std::string& logName) {
    return Start(BinaryPath("KorvelUpdater"), {app, "Internal-RC", m_install.string()}, logName);
  }

  // The published copy of a file of a version, as nginx serves it.
  fs::path Served(const std::string& app, const std::string& version, const std::string& relative) const {
    return Repository() / app / version / "files" / relative;
  }

  // Gives the programs started from now on a fresh user (settings, cache, stored lists).
  void FreshUser(const std::string& name) {
    const fs::path home = Root() / "users" / name;
    for (const char* sub : {"config", "data", "cache", "runtime", "tmp", "shared-cache"}) {
      fs::create_directories(home / sub);
    }
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ClientEnvironment["HOME"] = home.string();
    ClientEnvironment["XDG_CONFIG_HOME"] = (home / "config").string();
    ClientEnvironment["XDG_DATA_HOME"] = (home / "data").string();
    ClientEnvironment["XDG_CACHE_HOME"] = (home / "cache").string();
    ClientEnvironment["XDG_RUNTIME_DIR"] = (home / "runtime").string();
    ClientEnvironment["TMPDIR"] = (home / "tmp").string();
    ClientEnvironment["KORVEL_TEST_SHARED_CACHE_ROOT"] = (home / "shared-cache").string() + "/";
  }

  // Nothing of ours (staged copies, partial downloads) is left in the installation.
  std::vector<std::string> LeftOvers() const {
    std::vector<std::string> found;
    for (const auto& entry : FolderEntries(m_install)) {
      if (entry.find(".korvel") != std::string::npos) found.push_back(entry);
    }
    return found;
  }

  void InstallVersionOne(const std::string& logName) {
    auto first = RunUpdate("DemoApp", logName);
    ASSERT_EQ(first->Wait(), 0) << first->Err();
    ASSERT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
  }

  fs::path m_install;
};

TEST_F(IntegrityTest, ALyingOrCutShortServerInstallsNothing) {
  struct TCase {
    const char* name;
    std::string served;
  };
  const TCase cases[] = {{"other content", "#!/bin/sh\necho evil\n"}, {"cut short", "#!/bi"}};
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  const std::string original = ReadTextFile(Served("DemoApp", "1.0.0.0", "bin/demo.sh"));
  for (const auto& c : cases) {
    FreshUser(c.name);
    fs::remove_all(m_install);
    WriteTextFile(Served("DemoApp", "1.0.0.0", "bin/demo.sh"), c.served);
    auto run = RunUpdate("DemoApp", c.name);
    const std::optional<int> code = run->Wait();
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_NE(run->Err().find("Unexpected hash value: demo.sh"), std::string::npos) << c.name << run->Err();
    EXPECT_TRUE(FolderDigests(m_install).empty()) << c.name;
    EXPECT_TRUE(LeftOvers().empty()) << c.name;
  }
  // Served correctly again, the same user's next run installs the real file.
  WriteTextFile(Served("DemoApp", "1.0.0.0", "bin/demo.sh"), original);
  InstallVersionOne("repaired");
  EXPECT_TRUE(IsExecutable(m_install / "bin" / "demo.sh"));
}

TEST_F(IntegrityTest, AnotherApplicationShippingTheClientsNameIsNotRun) {
  const fs::path other = Root() / "other";
  const fs::path marker = Root() / "ran";
  WriteExecutable(other / "KorvelUpdater", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  WriteTextFile(other / "readme.txt", "other\n");
  Publish("Other", "1.0.0.0", other);
  Serve();

  auto run = RunUpdate("Other", "other");
  ASSERT_EQ(run->Wait(), 0) << run->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(other));
  EXPECT_TRUE(IsExecutable(m_install / "KorvelUpdater"));
  // Nothing replaced the client and nothing started the shipped program.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(IntegrityTest, AFailedUpdateKeepsTheOldListSoTheRetryRemovesDroppedFiles) {
  Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
  Serve();
  InstallVersionOne("first");
  Publish("DemoApp", "2.0.0.0", Root() / "v2", "demo.sh");
  const fs::path served = Served("DemoApp", "2.0.0.0", "docs/new.txt");
  const std::string original = ReadTextFile(served);
  WriteTextFile(served, "tampered\n");

  auto failing = RunUpdate("DemoApp", "failing");
  EXPECT_EQ(failing->Wait(), 1) << failing->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));

  WriteTextFile(served, original);
  auto retry = RunUpdate("DemoApp", "retry");
  ASSERT_EQ(retry->Wait(), 0) << retry->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v2"));
  EXPECT_FALSE(fs::exists(m_install / "old-only.txt"));
}

// After the process died, a run that cannot reach the server still finishes or undoes the
// interrupted update at its start: the folder is then exactly one version, never a mix.
class CrashTest : public IntegrityTest {
 protected:
  void SetUp() override {
    IntegrityTest::SetUp();
    Serve();
    m_liveServer = *ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"];
  }

  // Publishes both versions once and keeps a copy of the repository as it was with each.
  void PublishBothVersions() {
    fs::remove_all(Repository());
    fs::create_directories(Repository());
    Publish("DemoApp", "1.0.0.0", Root() / "v1", "demo.sh");
    fs::copy(Repository(), Root() / "repository-v1", fs::copy_options::recursive);
    Publish("DemoApp", "2.0.0.0", Root() / "v2", "demo.sh");
    fs::copy(Repository(), Root() / "repository-v2", fs::copy_options::recursive);
  }

  void ServeRepositoryOf(const std::string& version) {
    fs::remove_all(Repository());
    fs::copy(Root() / ("repository-" + version), Repository(), fs::copy_options::recursive);
  }

  // A fresh user installs version 1; the server then offers version 2.
  void StartRound(const std::string& label) {
    FreshUser(label);
    fs::remove_all(m_install);
    ServeRepositoryOf("v1");
    InstallVersionOne(label + "-v1");
    ServeRepositoryOf("v2");
  }

  // Runs the client against a server that refuses every connection, then checks the folder.
  void ExpectOneWholeVersionAfterRecovery(const std::string& label) {
    ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = "http://127.0.0.1:1/updates/";
    auto recovery = RunUpdate("DemoApp", label + "-recovery");
    EXPECT_EQ(recovery->Wait(), 1) << label << recovery->Err();
    ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = m_liveServer;
    const auto now = FolderDigests(m_install);
    EXPECT_TRUE(now == FolderDigests(Root() / "v1") || now == FolderDigests(Root() / "v2")) << label;
    EXPECT_EQ(LeftOvers(), std::vector<std::string>{}) << label;
  }

  std::string m_liveServer;
};

TEST_F(CrashTest, AKillAfterAnyFileOfTheCopyLeavesOneWholeVersion) {
  PublishBothVersions();
  // Version 2 changes ten files and adds one.
  for (int n = 1; n <= kCrashFiles + 1; ++n) {
    const std::string label = "kill-after-" + std::to_string(n);
    StartRound(label);

    ClientEnvironment["KORVEL_TEST_KILL_AFTER_FILE"] = std::to_string(n);
    auto killed = RunUpdate("DemoApp", label);
    EXPECT_EQ(killed->Wait(), 128 + SIGKILL) << label << killed->Err();
    ClientEnvironment.erase("KORVEL_TEST_KILL_AFTER_FILE");
    ExpectOneWholeVersionAfterRecovery(label);

    auto again = RunUpdate("DemoApp", label + "-again");
    ASSERT_EQ(again->Wait(), 0) << label << again->Err();
    EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v2")) << label;
  }
}

TEST_F(CrashTest, AKillAtARandomMomentLeavesOneWholeVersion) {
  // More and larger files, so that a random moment often falls into the copy.
  for (int i = 0; i < 200; ++i) {
    const std::string name = "bulk/part" + std::to_string(i) + ".bin";
    WriteTextFile(Root() / "v1" / name, std::string(20000, static_cast<char>('a' + i % 26)));
    WriteTextFile(Root() / "v2" / name, std::string(20000, static_cast<char>('A' + i % 26)));
  }
  PublishBothVersions();
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 4; ++round) {
    const std::string label = "random-" + std::to_string(round);
    StartRound(label);

    auto update = RunUpdate("DemoApp", label);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 600)(random)));
    update->KillGroup();
    ExpectOneWholeVersionAfterRecovery(label);
  }
}

}  // namespace
}  // namespace korvel::e2e
