// One client per user: a second copy hands its request to the running one and ends at once.
#include <gtest/gtest.h>

#include "E2eFixture.h"
#include "config/AppContext.h"
#include "platform/InstanceLock.h"

namespace korvel::e2e {
namespace {

class InstanceTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    // The interactive modes need a screen; this one nobody sees. Without a person to answer,
    // the client writes its message boxes to standard error.
    ClientEnvironment["QT_QPA_PLATFORM"] = "offscreen";
    ClientEnvironment["KORVEL_TEST_CONNECTION_STATE"] = "absent";
    for (const char* address : {"KORVEL_DEFAULT_SERVER_URL", "KORVEL_SITE_URL", "KORVEL_PROBE_URL"}) {
      ClientEnvironment[address] = "http://127.0.0.1:9/";
    }
    AppContext::FreeConfiguration();
    m_cache = GetKorvelCacheDir();
    AppContext::FreeConfiguration();
    ASSERT_FALSE(m_cache.empty());
    test::WriteTextFile(m_cache / "Korvel Draw" / "file.PUT", "cached");
  }

  // Starts the first copy resident in the tray and waits until it has finished starting.
  std::unique_ptr<TChildProcess> StartRunningCopy() {
    auto running = Start(BinaryPath("KorvelUpdater"), {"-s"}, "running");
    const bool up = WaitUntil([&] { return IsInstanceLockTaken("KorvelUpdater.exe") || running->Poll(); });
    EXPECT_TRUE(up && !running->Poll()) << running->Err();
    return running;
  }

  fs::path m_cache;
};

constexpr char kNotOnServer[] = "Could not retrieve file from the server.";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(InstanceTest, SecondCopyWithClearCacheEndsTheRunningCopy) {
  auto running = StartRunningCopy();
  auto second = Start(BinaryPath("KorvelUpdater"), {"/c"}, "second");
  EXPECT_EQ(second->Wait(), 0) << second->Err();
  EXPECT_EQ(running->Wait(), 0) << running->Err();
  EXPECT_TRUE(FolderEntries(m_cache).empty()) << "the running copy emptied its cache folder";
}

TEST_F(InstanceTest, SecondCopyWithThreeArgumentsOnlyBringsTheWindowUp) {
  // A server without a catalogue: the tray mode keeps a failed refresh to itself, the window's
  // mode tells the person, which is how the test sees the window come up.
  Serve();
  ClientEnvironment["KORVEL_TEST_CONNECTION_STATE"] = "present";
  auto running = StartRunningCopy();
  const fs::path installFolder = Root() / "install" / "Korvel Draw";
  auto second = Start(BinaryPath("KorvelUpdater"), {"Korvel Draw", "Connect", installFolder.string()}, "second");
  EXPECT_EQ(second->Wait(), 0) << second->Err();
  EXPECT_TRUE(second->Err().empty()) << second->Err();

  EXPECT_TRUE(WaitUntil([&] { return Count(running->Err(), kNotOnServer) > 0 || running->Poll(); }))
      << running->Err();
  EXPECT_FALSE(running->Poll()) << "the running copy goes on:\n" << running->Err();
  auto third = Start(BinaryPath("KorvelUpdater"), {"/c"}, "third");
  EXPECT_EQ(third->Wait(), 0) << third->Err();
  EXPECT_EQ(running->Wait(), 0) << "no unattended update ran and failed:\n" << running->Err();
  EXPECT_EQ(Count(running->Err(), kNotOnServer), 1u) << running->Err();
  EXPECT_FALSE(fs::exists(installFolder)) << "no copy started the unattended update";
}

TEST_F(InstanceTest, WithoutADisplayOnlyTheUnattendedModesRun) {
  ClientEnvironment["QT_QPA_PLATFORM"] = std::nullopt;
  auto windowed = Start(BinaryPath("KorvelUpdater"), {}, "windowed");
  EXPECT_EQ(windowed->Wait(), 1);
  EXPECT_NE(windowed->Err().find("no graphical display"), std::string::npos) << windowed->Err();
  EXPECT_FALSE(FolderEntries(m_cache).empty());

  auto clearCache = Start(BinaryPath("KorvelUpdater"), {"/c"}, "clear");
  EXPECT_EQ(clearCache->Wait(), 0) << clearCache->Err();
  EXPECT_TRUE(FolderEntries(m_cache).empty());
  EXPECT_FALSE(IsInstanceLockTaken("Korvel__5a22b_Mutex")) << "the lock ends with the program";
}

}  // namespace
}  // namespace korvel::e2e
