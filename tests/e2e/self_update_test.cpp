// The client replacing itself: a tray client installed in a folder learns of a newer client,
// updates every other file, hands its own executable to FileSwapper and ends; FileSwapper puts
// the new executable in place and starts it again.
#include <gtest/gtest.h>

#include <dirent.h>

#include "common/Translate.h"
#include "config/AppContext.h"
#include "config/Folders.h"
#include "config/RegistryAccess.h"
#include "e2e/E2eFixture.h"
#include "platform/FileVersion.h"
#include "platform/SettingsStore.h"

namespace korvel::e2e {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

// A copy of program whose package note claims a higher version: the last digit of the
// version text becomes 9. The note has a fixed length, so the text keeps its length.
std::string PatchVersion(const fs::path& program, const fs::path& copy) {
  const std::string version = GetFileVersionString(program.string());
  std::string bytes = ReadTextFile(program);
  const std::string wanted = "\"version\":\"" + version + "\"";
  const auto at = bytes.find(wanted);
  if (version.back() >= '9' || at == std::string::npos || bytes.find(wanted, at + 1) != std::string::npos) {
    return "";
  }
  std::string newer = version;
  newer.back() = '9';
  bytes.replace(at, wanted.size(), "\"version\":\"" + newer + "\"");
  WriteExecutable(copy, bytes);
  return GetFileVersionString(copy.string());
}

// Processes whose executable is path.
std::vector<pid_t> ProcessesRunning(const fs::path& path) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
    if (!error && exe == path) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

class SelfUpdateTest : public E2eTest {
 protected:
  // Publishes the client in its built version and in a newer one that differs in the client's
  // own file and in one other file, and installs the older one into a folder registered as
  // the client's, for a user who has run it before.
  void SetUp() override {
    E2eTest::SetUp();
    for (const fs::path& folder : {m_v1, m_v2}) {
      fs::create_directories(folder);
      fs::copy_file(BinaryPath("FileSwapper"), folder / "FileSwapper");
    }
    fs::copy_file(BinaryPath("KorvelUpdater"), m_v1 / "KorvelUpdater");
    WriteTextFile(m_v1 / "notes.txt", "first\n");
    WriteTextFile(m_v2 / "notes.txt", "second\n");
    m_oldVersion = GetFileVersionString((m_v1 / "KorvelUpdater").string());
    m_newVersion = PatchVersion(m_v1 / "KorvelUpdater", m_v2 / "KorvelUpdater");
    ASSERT_FALSE(m_newVersion.empty()) << "cannot make a newer client from version " << m_oldVersion;
    ASSERT_NE(m_newVersion, m_oldVersion);

    Publish(kClient, m_oldVersion, m_v1, "KorvelUpdater");
    Publish(kClient, m_newVersion, m_v2, "KorvelUpdater");
    Serve();

    // The installed client, registered where the catalogue's process name is looked up.
    fs::create_directories(m_install.parent_path());
    fs::copy(m_v1, m_install, fs::copy_options::recursive);
    ASSERT_TRUE(WriteUserRegistryString(std::string(kAppPathsKey) + "\\KorvelUpdater", "Path",
                                        m_install.string()));
    // No welcome dialog and a language chosen: nothing waits for a person.
    TConfiguration& configuration = AppContext::Configuration();
    configuration.FirstRun = false;
    ASSERT_TRUE(configuration.WriteConfigData());
    AppContext::FreeConfiguration();
    TSettingsStore::User().WriteString(kLanguageKey, m_install.string() + "/", "en");
    m_userData = GetUserDataFolder();
    ASSERT_FALSE(m_userData.empty());
  }

  bool Replaced() const { return ReadTextFile(Installed()) == ReadTextFile(m_v2 / "KorvelUpdater"); }
  fs::path Installed() const { return m_install / "KorvelUpdater"; }

  static constexpr const char* kClient = "KORVEL Connect";
  const fs::path m_v1 = Root() / "v1";
  const fs::path m_v2 = Root() / "v2";
  const fs::path m_install = Root() / "opt" / "Korvel Connect";
  std::string m_oldVersion, m_newVersion;
  fs::path m_userData;
};

TEST_F(SelfUpdateTest, TrayClientReplacesItselfAndComesBackAsTheNewVersion) {
  // The catalogue from the last check is already on disk, so the client sees the newer
  // version at start. No news file is there yet: only a client that sees nothing left to
  // update goes on to download the feeds.
  fs::copy_file(Repository() / "KorvelApps.xml", m_userData / "KorvelApps.xml");
  ASSERT_FALSE(fs::exists(m_userData / "KorvelNews.xml"));

  // A tray client needs a screen; like the window tests it gets the offscreen one.
  ClientEnvironment["QT_QPA_PLATFORM"] = "offscreen";
  auto tray = Start(Installed(), {"-s"}, "tray");
  const std::optional<int> code = tray->Wait();
  ASSERT_TRUE(code.has_value()) << "the old client did not end";
  EXPECT_EQ(*code, 0) << tray->Err();

  const bool cameBack = WaitUntil([&] {
    return Replaced() && !ProcessesRunning(Installed()).empty() && fs::exists(m_userData / "KorvelNews.xml");
  });
  const std::vector<pid_t> running = ProcessesRunning(Installed());
  ASSERT_TRUE(cameBack) << "replaced: " << Replaced() << ", running: " << running.size()
                        << ", news fetched: " << fs::exists(m_userData / "KorvelNews.xml") << "\n"
                        << tray->Err();

  EXPECT_EQ(FolderDigests(m_install), FolderDigests(m_v2));
  EXPECT_TRUE(IsExecutable(Installed()));
  EXPECT_TRUE(IsExecutable(m_install / "FileSwapper"));
  EXPECT_EQ(GetFileVersionString(Installed().string()), m_newVersion);
  ASSERT_EQ(running.size(), 1u);
  // The program the restarted process runs is the new one, not the old image kept alive.
  EXPECT_EQ(GetFileVersionString("/proc/" + std::to_string(running[0]) + "/exe"), m_newVersion);
  EXPECT_TRUE(ProcessesRunning(m_install / "FileSwapper").empty());
  tray->KillGroup();
}

// Disabled until the program entry stops handing its offscreen platform choice down to the
// programs it starts (the environment variable reaches the restarted client through the
// swapper, which then runs as a window nobody can see, for ever).
TEST_F(SelfUpdateTest, UnattendedUpdateOfTheClientWithoutADisplayLeavesNothingRunning) {
  auto run = Start(Installed(), {kClient, "Connect-Release", m_install.string()}, "unattended");
  const std::optional<int> code = run->Wait();
  ASSERT_TRUE(code.has_value()) << "the old client did not end";
  EXPECT_EQ(*code, 0) << run->Err();

  ASSERT_TRUE(WaitUntil([&] { return Replaced(); })) << run->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(m_v2));
  // The swapper starts the client again as a window; where there is no display it must end
  // by itself instead of running unseen.
  const bool allEnded = WaitUntil([&] {
    return ProcessesRunning(Installed()).empty() && ProcessesRunning(m_install / "FileSwapper").empty();
  });
  EXPECT_TRUE(allEnded) << "a client or swapper is still running";
  run->KillGroup();
}

}  // namespace
}  // namespace korvel::e2e
