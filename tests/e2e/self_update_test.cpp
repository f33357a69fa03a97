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

class SelfUpdateTest : public E2eTest {};

TEST_F(SelfUpdateTest, TrayClientReplacesItselfAndComesBackAsTheNewVersion) {
  const std::string client = "KORVEL Connect";
  const fs::path v1 = Root() / "v1";
  const fs::path v2 = Root() / "v2";
  for (const fs::path& folder : {v1, v2}) {
    fs::create_directories(folder);
    fs::copy_file(BinaryPath("FileSwapper"), folder / "FileSwapper");
  }
  fs::copy_file(BinaryPath("KorvelUpdater"), v1 / "KorvelUpdater");
  WriteTextFile(v1 / "notes.txt", "first\n");
  WriteTextFile(v2 / "notes.txt", "second\n");
  const std::string oldVersion = GetFileVersionString((v1 / "KorvelUpdater").string());
  const std::string newVersion = PatchVersion(v1 / "KorvelUpdater", v2 / "KorvelUpdater");
  ASSERT_FALSE(newVersion.empty()) << "cannot make a newer client from version " << oldVersion;
  ASSERT_NE(newVersion, oldVersion);

  Publish(client, oldVersion, v1, "KorvelUpdater");
  Publish(client, newVersion, v2, "KorvelUpdater");
  Serve();

  // The installed client, registered where the catalogue's process name is looked up.
  const fs::path install = Root() / "opt" / "Korvel Connect";
  fs::create_directories(install.parent_path());
  fs::copy(v1, install, fs::copy_options::recursive);
  ASSERT_TRUE(WriteUserRegistryString(std::string(kAppPathsKey) + "\\KorvelUpdater", "Path", install.string()));
  // A user who has run the client before: no welcome dialog, a language chosen, and the
  // catalogue from the last check already on disk, so the client sees the newer version at
  // start. No news file is there yet: only a client that sees nothing left to update goes on
  // to download the feeds.
  {
    TConfiguration& configuration = AppContext::Configuration();
    configuration.FirstRun = false;
    ASSERT_TRUE(configuration.WriteConfigData());
    AppContext::FreeConfiguration();
  }
  TSettingsStore::User().WriteString(kLanguageKey, install.string() + "/", "en");
  const fs::path userData = GetUserDataFolder();
  ASSERT_FALSE(userData.empty());
  fs::copy_file(Repository() / "KorvelApps.xml", userData / "KorvelApps.xml");
  ASSERT_FALSE(fs::exists(userData / "KorvelNews.xml"));

  // A tray client needs a screen; like the window tests it gets the offscreen one.
  ClientEnvironment["QT_QPA_PLATFORM"] = "offscreen";
  auto tray = Start(install / "KorvelUpdater", {"-s"}, "tray");
  const std::optional<int> code = tray->Wait();
  ASSERT_TRUE(code.has_value()) << "the old client did not end";
  EXPECT_EQ(*code, 0) << tray->Err();

  const fs::path installed = install / "KorvelUpdater";
  const bool cameBack = WaitUntil([&] {
    return ReadTextFile(installed) == ReadTextFile(v2 / "KorvelUpdater") &&
           !ProcessesRunning(installed).empty() && fs::exists(userData / "KorvelNews.xml");
  });
  const std::vector<pid_t> running = ProcessesRunning(installed);
  ASSERT_TRUE(cameBack) << "replaced: " << (ReadTextFile(installed) == ReadTextFile(v2 / "KorvelUpdater"))
                        << ", running: " << running.size()
                        << ", news fetched: " << fs::exists(userData / "KorvelNews.xml")
                        << "\n" << tray->Err();

  EXPECT_EQ(FolderDigests(install), FolderDigests(v2));
  EXPECT_TRUE(IsExecutable(installed));
  EXPECT_TRUE(IsExecutable(install / "FileSwapper"));
  EXPECT_EQ(GetFileVersionString(installed.string()), newVersion);
  ASSERT_EQ(running.size(), 1u);
  // The program the restarted process runs is the new one, not the old image kept alive.
  EXPECT_EQ(GetFileVersionString("/proc/" + std::to_string(running[0]) + "/exe"), newVersion);
  EXPECT_TRUE(ProcessesRunning(install / "FileSwapper").empty());
  tray->KillGroup();
}

}  // namespace
}  // namespace korvel::e2e
