// The unattended update as a script reads it: every way it ends is told apart by its exit code
// and by the error kind of the one JSON object --json prints, and concurrent runs on one
// folder wait for each other with --wait or fail at once as busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "e2e/E2eFixture.h"
#include "platform/InstanceLock.h"

namespace korvel::e2e {
namespace {

using test::WriteTextFile;

// The value of a string field of the outcome ("" when absent); the object is flat but for
// "error", whose keys are not used elsewhere.
std::string Field(const std::string& json, const std::string& key) {
  const std::string lead = "\"" + key + "\":\"";
  const std::size_t at = json.find(lead);
  if (at == std::string::npos) return std::string();
  const std::size_t start = at + lead.size();
  return json.substr(start, json.find('"', start) - start);
}

class UnattendedOutcomeTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    m_install = Root() / "apps" / "demo";
    WriteTextFile(Root() / "v1" / "readme.txt", "Demo 1\n");
    WriteTextFile(Root() / "v1" / "data" / "table.txt", std::string(200 * 1024, 't'));
    // readme.txt stands for the program whose presence tells the installed version.
    Publish("DemoApp", "1.0.0.0", Root() / "v1", "readme.txt");
  }

  // The copy of a published file on the server.
  fs::path PublishedFile(const std::string& name) const {
    for (const auto& entry : fs::recursive_directory_iterator(Repository())) {
      if (entry.path().filename() == name) return entry.path();
    }
    ADD_FAILURE() << name << " was not published";
    return {};
  }

  std::unique_ptr<TChildProcess> Run(std::vector<std::string> options, const std::string& logName,
                                     const std::string& app = "DemoApp",
                                     const std::string& channel = "Internal-RC") {
    options.insert(options.end(), {app, channel, m_install.string()});
    return Start(BinaryPath("KorvelUpdater"), options, logName);
  }

  fs::path m_install;
};

TEST_F(UnattendedOutcomeTest, EveryFailureEndsWithOneAndItsKindInTheJson) {
  struct Case {
    const char* kind;
    std::function<void()> arrange;
    std::vector<std::string> options;
    std::string app = "DemoApp";
    std::string channel = "Internal-RC";
  };
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(test::FindFreeLoopbackPort()) + "/";
  const std::vector<Case> cases = {
      {"no-such-channel", nullptr, {}, "DemoApp", "Internal-RX"},
      {"no-such-application", nullptr, {}, "NoSuchApp"},
      {"no-such-version", nullptr, {"--version=9.0.0.0"}},
      {"network", [&] { ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = closed + "updates/"; }},
      {"trust",
       [this] {
         // A client that trusts a key reads this unsigned repository as not to be trusted.
         ClientEnvironment["KORVEL_TRUSTED_KEYS"] = NewKey(Root() / "key.pem");
       }},
      {"integrity",
       [this] {
         // The same size, other bytes: only the digest can tell.
         WriteTextFile(PublishedFile("table.txt"), std::string(200 * 1024, 'x'));
       }},
      {"server", [this] { fs::remove(PublishedFile("table.txt")); }},
  };
  Serve();
  const auto environment = ClientEnvironment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ClientEnvironment = environment;
    if (c.arrange) c.arrange();
    std::vector<std::string> options = c.options;
    options.push_back("--json");
    auto run = Run(options, c.kind, c.app, c.channel);
    ASSERT_EQ(run->Wait(std::chrono::seconds(20)), 1) << run->Err();
    const std::string out = run->Out();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(Field(out, "status"), "failed") << out;
    EXPECT_EQ(Field(out, "kind"), c.kind) << out;
    EXPECT_EQ(Field(out, "application"), c.app) << out;
    EXPECT_EQ(Field(out, "channel"), c.channel) << out;
    EXPECT_FALSE(Field(out, "message").empty()) << out;
    const std::string err = run->Err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The run made the installation folder and its parent; failed, it took both away again.
    EXPECT_FALSE(fs::exists(Root() / "apps")) << c.kind;
  }
}

TEST_F(UnattendedOutcomeTest, ADryRunListsWhatTheUpdateWouldChangeAndChangesNothing) {
  Serve();
  auto installed = Run({}, "install");
  ASSERT_EQ(installed->Wait(), 0) << installed->Err();
  // 2.0.0.0: readme.txt changes, extra.txt is new, data/table.txt is gone.
  WriteTextFile(Root() / "v2" / "readme.txt", "Demo 2\n");
  WriteTextFile(Root() / "v2" / "extra.txt", "more\n");
  Publish("DemoApp", "2.0.0.0", Root() / "v2", "readme.txt");
  const auto listing = [](const fs::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  const auto digests = FolderDigests(m_install);
  const auto cache = listing(Root() / "shared-cache");
  // The application's own state beside the installation: its kept list, nothing else.
  const fs::path kept = Root() / "home" / ".local" / "share" / "Korvel" / "Connect" / "DemoApp";
  const auto keptState = FolderDigests(kept);
  ASSERT_EQ(keptState.size(), 1u) << "the installed version's list";

  // On a German system too the figures keep the dot that JSON needs.
  const auto environment = ClientEnvironment;
  ClientEnvironment["LC_ALL"] = "de_DE.UTF-8";
  ClientEnvironment["LANG"] = "de_DE.UTF-8";
  auto dry = Run({"--dry-run", "--json"}, "dry-json");
  ClientEnvironment = environment;
  ASSERT_EQ(dry->Wait(), 0) << dry->Err();
  const std::string out = dry->Out();
  EXPECT_TRUE(std::regex_search(out, std::regex("\"seconds\":[0-9]+\\.[0-9]{3},"))) << out;
  EXPECT_EQ(Field(out, "status"), "pending") << out;
  EXPECT_NE(out.find("\"dry_run\":true,\"files\":{\"added\":[\"extra.txt\"],\"replaced\":[\"readme."
                     "txt\"],\"removed\":[\"data/table.txt\"]},\"files_to_download\":2,"
                     "\"bytes_to_download\":12}"),
            std::string::npos)
      << out;
  auto text = Run({"--dry-run"}, "dry-text");
  ASSERT_EQ(text->Wait(), 0) << text->Err();
  EXPECT_EQ(text->Out().substr(0, text->Out().find("DemoApp")),
            "add      extra.txt\nreplace  readme.txt\nremove   data/table.txt\n")
      << text->Out();
  EXPECT_EQ(FolderDigests(m_install), digests);
  EXPECT_EQ(listing(Root() / "shared-cache"), cache) << "nothing fetched into the cache";
  EXPECT_EQ(FolderDigests(kept), keptState) << "the kept list stays, no other list is left";

  auto update = Run({"--json"}, "update");
  ASSERT_EQ(update->Wait(), 0) << update->Err();
  EXPECT_NE(update->Out().find("\"files\":{\"added\":1,\"replaced\":1,\"removed\":1},"
                               "\"bytes_downloaded\":12}"),
            std::string::npos)
      << update->Out();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v2"));
}

TEST_F(UnattendedOutcomeTest, AUsageErrorIsKindUsageWithExitTwo) {
  auto run = Start(BinaryPath("KorvelUpdater"), {"--json", "DemoApp", "Internal-RC"}, "usage");
  ASSERT_EQ(run->Wait(std::chrono::seconds(10)), 2);
  EXPECT_EQ(Field(run->Out(), "kind"), "usage") << run->Out();
  EXPECT_EQ(Field(run->Out(), "status"), "failed") << run->Out();
}

TEST_F(UnattendedOutcomeTest, ASecondRunWaitsWithWaitAndIsBusyWithout) {
  // Served slowly, so that the first run still holds the lock while the others start.
  test::NginxServer slow(Root() / "www", Root() / "nginx-slow", false, 100 * 1024);
  ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = slow.BaseUrl() + "updates/";
  ClientEnvironment["KORVEL_SITE_URL"] = slow.BaseUrl();
  ClientEnvironment["KORVEL_PROBE_URL"] = slow.BaseUrl();

  auto first = Run({"--json", "--wait"}, "first");
  ASSERT_TRUE(WaitUntil([] { return IsInstanceLockTaken("Korvel__5a22b_Mutex"); }));
  auto waiting = Run({"--json", "--wait=60"}, "waiting");
  auto impatient = Run({"--json"}, "impatient");

  ASSERT_EQ(impatient->Wait(), 1) << impatient->Err();
  EXPECT_EQ(Field(impatient->Out(), "kind"), "busy") << impatient->Out();
  EXPECT_FALSE(first->Poll().has_value()) << "the busy run must not wait for the first one";

  ASSERT_EQ(first->Wait(), 0) << first->Err();
  ASSERT_EQ(waiting->Wait(), 0) << waiting->Err();
  EXPECT_EQ(Field(first->Out(), "status"), "updated") << first->Out();
  // The waiting run found the folder at the version the first one installed.
  EXPECT_EQ(Field(waiting->Out(), "status"), "current") << waiting->Out();
  EXPECT_EQ(Field(waiting->Out(), "previous_version"), "1.0.0.0") << waiting->Out();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
}

TEST_F(UnattendedOutcomeTest, ABoundedWaitEndsAsBusy) {
  test::NginxServer slow(Root() / "www", Root() / "nginx-slow", false, 50 * 1024);
  ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = slow.BaseUrl() + "updates/";
  ClientEnvironment["KORVEL_SITE_URL"] = slow.BaseUrl();
  ClientEnvironment["KORVEL_PROBE_URL"] = slow.BaseUrl();
  auto first = Run({}, "first");
  ASSERT_TRUE(WaitUntil([] { return IsInstanceLockTaken("Korvel__5a22b_Mutex"); }));
  auto waiting = Run({"--json", "--wait=1"}, "waiting");
  ASSERT_EQ(waiting->Wait(), 1) << waiting->Err();
  EXPECT_EQ(Field(waiting->Out(), "kind"), "busy") << waiting->Out();
  EXPECT_EQ(first->Wait(), 0) << first->Err();
}

TEST_F(UnattendedOutcomeTest, AStopSignalCancelsTheRunAndLeavesNothingBehind) {
  // Served slowly, so that the signal comes while the run fetches the catalogue or the files.
  test::NginxServer slow(Root() / "www", Root() / "nginx-slow", false, 50 * 1024);
  ClientEnvironment["KORVEL_DEFAULT_SERVER_URL"] = slow.BaseUrl() + "updates/";
  ClientEnvironment["KORVEL_SITE_URL"] = slow.BaseUrl();
  ClientEnvironment["KORVEL_PROBE_URL"] = slow.BaseUrl();
  auto run = Run({"--json"}, "stopped");
  // The run made its folder: it is under way.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(m_install) || run->Poll().has_value(); }));
  ASSERT_FALSE(run->Poll().has_value()) << run->Err();
  ::kill(run->Pid(), SIGTERM);
  ASSERT_EQ(run->Wait(std::chrono::seconds(20)), 1) << run->Err();
  EXPECT_EQ(Field(run->Out(), "kind"), "cancelled") << run->Out();
  EXPECT_FALSE(fs::exists(Root() / "apps")) << "the folders the run made are gone again";
}

}  // namespace
}  // namespace korvel::e2e
