// One client per user: a second copy hands its request to the running one and ends at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "E2eFixture.h"
#include "config/AppContext.h"
#include "platform/InstanceLock.h"
#include "support/TestHttpServer.h"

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
constexpr char kUpdateNotDone[] =
    "KORVEL Connect: Another copy of KORVEL Connect is running. The update was not done.\n";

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

TEST_F(InstanceTest, SecondCopyWithThreeArgumentsBringsTheWindowUpAndSaysTheUpdateWasNotDone) {
  // A server without a catalogue: the tray mode keeps a failed refresh to itself, the window's
  // mode tells the person, which is how the test sees the window come up.
  Serve();
  ClientEnvironment["KORVEL_TEST_CONNECTION_STATE"] = "present";
  auto running = StartRunningCopy();
  const fs::path installFolder = Root() / "install" / "Korvel Draw";
  auto second = Start(BinaryPath("KorvelUpdater"), {"Korvel Draw", "Connect", installFolder.string()}, "second");
  EXPECT_EQ(second->Wait(), 1) << second->Err();
  EXPECT_EQ(second->Err(), kUpdateNotDone);

  EXPECT_TRUE(WaitUntil([&] { return Count(running->Err(), kNotOnServer) > 0 || running->Poll(); }))
      << running->Err();
  EXPECT_FALSE(running->Poll()) << "the running copy goes on:\n" << running->Err();
  auto third = Start(BinaryPath("KorvelUpdater"), {"/c"}, "third");
  EXPECT_EQ(third->Wait(), 0) << third->Err();
  EXPECT_EQ(running->Wait(), 0) << "no unattended update ran and failed:\n" << running->Err();
  EXPECT_EQ(Count(running->Err(), kNotOnServer), 1u) << running->Err();
  EXPECT_FALSE(fs::exists(installFolder)) << "no copy started the unattended update";
}

// Requests for a validity list wait at the gate until it opens (or a time limit passes, so a
// failed test cannot hang the server's shutdown).
class TGate {
 public:
  ~TGate() { Open(); }
  void WaitForOpening() {
    std::unique_lock lock(m_mutex);
    ++m_reached;
    m_changed.notify_all();
    m_changed.wait_for(lock, kRunLimit, [this] { return m_open; });
  }
  bool Reached() {
    std::lock_guard lock(m_mutex);
    return m_reached > 0;
  }
  void Open() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_reached = 0;
  bool m_open = false;
};

TEST_F(InstanceTest, SecondCopiesDuringAnUnattendedUpdateLeaveItAlone) {
  const fs::path v1 = Root() / "v1";
  WriteExecutable(v1 / "bin" / "demo.sh", "#!/bin/sh\necho demo 1\n");
  test::WriteTextFile(v1 / "readme.txt", "Demo 1\n");
  Publish("DemoApp", "1.0.0.0", v1, "demo.sh");

  // The update server, with the version's list held back: the first copy is then surely in
  // the middle of its unattended update while the others start.
  test::TestHttpServer server;
  TGate gate;
  const fs::path repository = Repository();
  server.Server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
    const std::string prefix = "/updates/";
    if (request.path.rfind(prefix, 0) != 0) {
      response.set_content(DemoFeed("News"), "application/rss+xml");
      return;
    }
    const fs::path file = repository / request.path.substr(prefix.size());
    if (file.filename() == "ValidityCheck.xml") gate.WaitForOpening();
    if (!fs::is_regular_file(file)) {
      response.status = 404;
      return;
    }
    response.set_content(test::ReadTextFile(file), "application/octet-stream");
  });
  server.Start();
  ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = server.Url("/updates/");
  ClientEnvironment["KORVEL_SITE_URL"] = server.Url("/");
  ClientEnvironment["KORVEL_PROBE_URL"] = server.Url("/");
  ClientEnvironment["KORVEL_TEST_CONNECTION_STATE"] = "present";

  const fs::path install = Root() / "install" / "Demo App";
  auto first = Start(BinaryPath("KorvelUpdater"), {"DemoApp", "Internal-RC", install.string()}, "first");
  ASSERT_TRUE(WaitUntil([&] { return gate.Reached() || first->Poll(); })) << first->Err();
  ASSERT_FALSE(first->Poll()) << first->Err();

  const fs::path otherFolder = Root() / "install" / "Other";
  auto update = Start(BinaryPath("KorvelUpdater"), {"DemoApp", "Internal-RC", otherFolder.string()}, "update");
  EXPECT_EQ(update->Wait(), 1) << update->Err();
  EXPECT_EQ(update->Err(), kUpdateNotDone);
  // Plain second starts keep their exit code; the running copy must not act on them either.
  for (const char* argument : {"-s", "/c"}) {
    auto plain = Start(BinaryPath("KorvelUpdater"), {argument}, std::string("plain") + argument[1]);
    EXPECT_EQ(plain->Wait(), 0) << argument << ": " << plain->Err();
    EXPECT_TRUE(plain->Err().empty()) << argument << ": " << plain->Err();
  }
  // The first copy's event loop is idle while its worker waits at the gate: the requests are
  // taken now, not after the update.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  gate.Open();

  EXPECT_EQ(first->Wait(), 0) << first->Err();
  EXPECT_EQ(FolderDigests(install), FolderDigests(v1));
  EXPECT_TRUE(IsExecutable(install / "bin" / "demo.sh"));
  EXPECT_FALSE(fs::exists(otherFolder));
  EXPECT_EQ(test::ReadTextFile(m_cache / "Korvel Draw" / "file.PUT"), "cached") << "the cache was cleared";
  EXPECT_EQ(first->Err().find("KORVEL Connect:"), std::string::npos) << first->Err();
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
