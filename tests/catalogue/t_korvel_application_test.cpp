/*
 * Exercises how an application finds its installed copy and derives a version from it. Most tests
 * put a fixture program in a temporary folder, record that folder in the user registry store or a
 * machine store file, and then query a TKorvelApplication built by App. The remaining tests cover
 * splitting the process list, copying validation results, stopping tasks and spotting a running
 * program. Setup must point the machine store at the temporary root before a test queries an
 * application.
 */
#include "catalogue/TKorvelApplication.h"

#include "config/RegistryAccess.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "workers/TTaskMonitor.h"
#include "workers/TWorker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Redirects the machine-wide store to machine.ini under the test's own root, so lookups do not
// depend on the host. The file is absent until a test writes it.
class TKorvelApplicationTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    TSettingsStore::SetMachineStorePathForTesting((Root() / "machine.ini").string());
  }
  void TearDown() override { TSettingsStore::SetMachineStorePathForTesting(""); }

  // Installs a copy of a versioned fixture as folder/exeName and registers the folder.
  fs::path Install(const std::string& exeName, const std::string& fixture,
                   const std::string& registryKey = "") {
    const fs::path folder = Root() / "installed" / exeName;
    fs::create_directories(folder);
    fs::copy_file(test::TestDataPath("catalogue/" + fixture), folder / exeName,
                  fs::copy_options::overwrite_existing);
    Register(exeName, folder.string(), registryKey);
    return folder;
  }
  void Register(const std::string& exeName, const std::string& folder,
                const std::string& registryKey = "") {
    // A caller's registryKey must end in a backslash because the program name is appended
    // directly. Only the default key gets its separator here.
    const std::string key =
        (registryKey.empty() ? std::string(kAppPathsKey) + "\\" : registryKey) + exeName;
    // A failed ASSERT returns from this helper only, so the calling test carries on after
    // recording the failure.
    ASSERT_TRUE(WriteUserRegistryString(key, "Path", folder));
  }

  // Builds an application that is not yet installed. The versions keep the order given and have
  // only Value filled in.
  static std::unique_ptr<TKorvelApplication> App(const std::string& process,
                                                 std::initializer_list<const char*> versions) {
    auto app = std::make_unique<TKorvelApplication>();
    app->Name = "Designer";
    app->SetProcess(process);
    for (const char* value : versions) {
      auto version = std::make_unique<TVersion>();
      version->Value = value;
      app->Versions.push_back(std::move(version));
    }
    return app;
  }
};

TEST_F(TKorvelApplicationTest, LatestVersionWeighsInstalledAgainstListed) {
  auto app = App("Designer.exe", {"2.5", "1.0"});
  EXPECT_FALSE(app->IsInstalled());
  EXPECT_EQ(app->InstalledProcessPath(), "");
  EXPECT_EQ(app->InstalledFilesLocation(), "");
  EXPECT_EQ(app->InstalledVersion(), "0.0.0.0");
  EXPECT_EQ(app->LatestVersion(), "2.5") << "not installed";

  const fs::path folder = Install("Designer.exe", "app-3.0.0.0");
  EXPECT_TRUE(app->IsInstalled());
  EXPECT_EQ(app->InstalledProcessPath(), (folder / "Designer.exe").string());
  EXPECT_EQ(app->InstalledFilesLocation(), folder.string() + "/");
  EXPECT_EQ(app->InstalledVersion(), "3.0.0.0");
  EXPECT_EQ(app->LatestVersion(), "3.0.0.0") << "installed newer than listed";

  Install("Designer.exe", "app-2.0.0.0");
  EXPECT_EQ(app->LatestVersion(), "2.5") << "installed older than listed";

  auto same = App("Designer.exe", {"2.0"});
  EXPECT_EQ(same->LatestVersion(), "2.0.0.0") << "equal: the installed text";

  auto none = App("Designer.exe", {});
  EXPECT_EQ(none->LatestVersion(), "2.0.0.0");
}

TEST_F(TKorvelApplicationTest, InstalledPathComesFromTheFirstNameWhoseFolderExists) {
  // Names are tried in list order. Gone.exe is registered but its folder does not exist, so the
  // search moves on to Designer.exe instead of stopping at the first registry hit.
  auto app = App("Gone.exe, Designer.exe", {"1.0"});
  Register("Gone.exe", (Root() / "removed").string());
  const fs::path folder = Install("Designer.exe", "app-2.0.0.0");
  EXPECT_EQ(app->InstalledProcessPath(), (folder / "Designer.exe").string());

  Install("Gone.exe", "app-3.0.0.0");
  EXPECT_EQ(app->InstalledVersion(), "3.0.0.0");

  // A registered folder that no longer exists counts as not installed.
  fs::remove_all(Root() / "installed");
  EXPECT_FALSE(app->IsInstalled());
  EXPECT_EQ(app->InstalledProcessPath(), "");
}

TEST_F(TKorvelApplicationTest, RegistrySetupKeyAndMachineStoreAreConsulted) {
  auto app = App("Designer.exe", {"1.0"});
  // A RegistrySetup value takes the place of the standard key, with no fallback to it. The program
  // name is appended, which gives the section name written to machine.ini below.
  app->RegistrySetup = "SOFTWARE\\Korvel\\Designer\\";
  Install("Designer.exe", "app-2.0.0.0");  // under the standard key only
  EXPECT_FALSE(app->IsInstalled());

  const fs::path folder = Root() / "machine-wide";
  fs::create_directories(folder);
  fs::copy_file(test::TestDataPath("catalogue/app-3.0.0.0"), folder / "Designer.exe");
  test::WriteTextFile(Root() / "machine.ini",
                      "[SOFTWARE\\Korvel\\Designer\\Designer.exe]\nPath=" + folder.string() + "\n");
  EXPECT_EQ(app->InstalledVersion(), "3.0.0.0");
}

TEST_F(TKorvelApplicationTest, ProcessNamesWithSeparatorsNeverBuildAnInstallPath) {
  const fs::path folder = Root() / "installed";
  fs::create_directories(folder / "sub");
  fs::copy_file(test::TestDataPath("catalogue/app-3.0.0.0"), folder / "sub" / "x.exe");
  // Both names are registered with an existing folder, and sub/x.exe is really there. The lookup
  // would succeed if the names were simply joined to the folder, so the empty result shows that
  // the names themselves are refused.
  auto app = App("\"sub/x.exe\", ..", {});
  Register("sub/x.exe", folder.string());
  Register("..", folder.string());
  EXPECT_EQ(app->InstalledProcessPath(), "");
  EXPECT_FALSE(app->IsInstalled());
}

TEST_F(TKorvelApplicationTest, AProgramWithoutAVersionNoteShowsTheRecordedVersion) {
  auto app = App("run.sh", {"2.0"});
  const fs::path folder = Root() / "installed";
  // A shell script carries no version note of its own, which leaves the Version value in the store
  // as the only source.
  test::WriteTextFile(folder / "run.sh", "#!/bin/sh\nexec ./designer \"$@\"\n");
  const std::string key = std::string(kAppPathsKey) + "\\run.sh";
  struct Case {
    const char* recorded;
    const char* shown;
  };
  // The store is a text file its owner can edit: only dotted numbers are taken from it.
  const Case cases[] = {{"1.5", "1.5.0.0"},       {"2.0.0.0", "2.0.0.0"},
                        {"", "0.0.0.0"},          {"1.0; rm -rf /", "0.0.0.0"},
                        {"1.2.3.4.5", "0.0.0.0"}, {"99999999999.0", "0.0.0.0"}};
  ASSERT_TRUE(WriteUserRegistryString(key, "Path", folder.string()));
  for (const Case& c : cases) {
    // The same application object is queried after each write, so an answer kept from an earlier
    // row would fail the test.
    ASSERT_TRUE(WriteUserRegistryString(key, "Version", c.recorded));
    EXPECT_EQ(app->InstalledVersion(), c.shown) << c.recorded;
    EXPECT_EQ(app->IsInstalled(), std::string(c.shown) != "0.0.0.0") << c.recorded;
  }
}

TEST_F(TKorvelApplicationTest, TheVersionNoteOutranksTheRecordAndARemovedInstallationIsGone) {
  auto app = App("Designer.exe", {"3.0"});
  const fs::path folder = Install("Designer.exe", "app-3.0.0.0");
  ASSERT_TRUE(
      WriteUserRegistryString(std::string(kAppPathsKey) + "\\Designer.exe", "Version", "1.0.0.0"));
  EXPECT_EQ(app->InstalledVersion(), "3.0.0.0") << "the program itself knows better than a record";

  // The record stays behind a program deleted by hand, and behind a removed folder.
  fs::remove(folder / "Designer.exe");
  // The folder and its record still exist at this point. The missing program file alone makes the
  // application count as not installed.
  EXPECT_FALSE(app->IsInstalled());
  fs::remove_all(folder);
  EXPECT_FALSE(app->IsInstalled());
  EXPECT_EQ(app->InstalledFilesLocation(), "");
}

TEST_F(TKorvelApplicationTest, VersionInFolderTrustsARecordOnlyForTheFolderItNames) {
  // Neither folder holds Gone.exe at first, so the version has to come from the second name,
  // run.sh.
  auto app = App("Gone.exe, run.sh", {"2.0"});
  const fs::path recorded = Root() / "recorded";
  const fs::path other = Root() / "other";
  for (const fs::path& folder : {recorded, other})
    test::WriteTextFile(folder / "run.sh", "#!/bin/sh\n");
  const std::string key = std::string(kAppPathsKey) + "\\run.sh";
  ASSERT_TRUE(WriteUserRegistryString(key, "Path", recorded.string()));
  ASSERT_TRUE(WriteUserRegistryString(key, "Version", "1.4.0.0"));

  EXPECT_EQ(app->VersionInFolder(recorded.string()), "1.4.0.0");
  // A trailing slash must not stop the folder from matching the recorded path.
  EXPECT_EQ(app->VersionInFolder(recorded.string() + "/"), "1.4.0.0");
  EXPECT_EQ(app->VersionInFolder(other.string()), "0.0.0.0") << "a copy the record does not name";
  EXPECT_EQ(app->VersionInFolder((Root() / "missing").string()), "0.0.0.0");
  EXPECT_EQ(app->VersionInFolder(""), "0.0.0.0");

  // This program has a version note, so it is recognised in a folder that has no record at all.
  fs::copy_file(test::TestDataPath("catalogue/app-2.0.0.0"), other / "Gone.exe");
  EXPECT_EQ(app->VersionInFolder(other.string()), "2.0.0.0")
      << "a program's own note needs no record";
}

TEST(TKorvelApplication, SetProcessSplitsOnCommasAndBlanksAndHonoursQuotes) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // Inside quotes, blanks belong to the name and a doubled quote stands for one quote character.
  // Empty pieces between separators are dropped, and a missing closing quote takes the rest of the
  // text as the name.
  const Case cases[] = {
      {"a.exe, b.exe", {"a.exe", "b.exe"}},
      {"a.exe b.exe,c.exe", {"a.exe", "b.exe", "c.exe"}},
      {"\"My App.exe\", helper.exe", {"My App.exe", "helper.exe"}},
      {"  \"say \"\"hi\"\".exe\"  ", {"say \"hi\".exe"}},
      {"a.exe,,b.exe, ,", {"a.exe", "b.exe"}},
      {"", {}},
      {"\"unterminated name", {"unterminated name"}},
  };
  TKorvelApplication app;
  // The old entry proves that SetProcess replaces the list. Reusing the object checks this again
  // on each row, including the empty text that must leave no names.
  app.ProcessList = {"old.exe"};
  for (const Case& c : cases) {
    app.SetProcess(c.text);
    EXPECT_EQ(app.ProcessList, c.names) << c.text;
  }
}

TEST(TKorvelApplication, SaveValidationResultReplacesWithCopies) {
  auto row = [](const char* name) {
    auto check = std::make_unique<TFileCheck>();
    check->FileName = name;
    check->ExpectedMD5 = "e";
    return check;
  };
  // The missing list stays empty on purpose, so the stale row added below must disappear rather
  // than survive for want of a replacement.
  std::vector<std::unique_ptr<TFileCheck>> wrong, found, missing;
  wrong.push_back(row("w"));
  found.push_back(row("f1"));
  found.push_back(row("f2"));
  TKorvelApplication app;
  app.MissingFileList.push_back(row("stale"));
  app.SaveValidationResult(wrong, found, missing);
  ASSERT_EQ(app.WrongFileList.size(), 1u);
  ASSERT_EQ(app.FoundFileList.size(), 2u);
  EXPECT_TRUE(app.MissingFileList.empty());
  EXPECT_EQ(app.FoundFileList[1]->FileName, "f2");
  EXPECT_NE(app.FoundFileList[0].get(), found[0].get()) << "copies, the caller keeps its rows";

  // Handing in the application's own lists keeps their rows.
  app.SaveValidationResult(app.WrongFileList, app.FoundFileList, app.MissingFileList);
  // Source and target are the same lists in this call. Clearing the members before copying from
  // the arguments would leave nothing to copy, so the two found rows must still be present.
  EXPECT_EQ(app.FoundFileList.size(), 2u);
  EXPECT_EQ(app.WrongFileList[0]->FileName, "w");
  app.CleanValidationResult();
  EXPECT_TRUE(app.FoundFileList.empty() && app.WrongFileList.empty());
}

// Adds nothing to TWorker, since the test looks only at the cancel and stop state of the tasks.
class IdleWorker : public TWorker {};

TEST(TKorvelApplication, CancelSignalsThreeTasksAndTerminateClearsAllFour) {
  THeadlessDispatcher dispatcher;
  TTaskMonitor monitor(dispatcher);
  TKorvelApplication app;
  app.DownloadFilesTask = CreateTask(std::make_unique<IdleWorker>(), "download", monitor);
  app.InstallUpdateTask = CreateTask(std::make_unique<IdleWorker>(), "install", monitor);
  app.ValidationTask = CreateTask(std::make_unique<IdleWorker>(), "validation", monitor);
  app.ViewVersionChangeTask = CreateTask(std::make_unique<IdleWorker>(), "changes", monitor);
  // These handles are taken before termination because it sets the application's members to null,
  // after which the stopped state could not be read through them.
  const auto download = app.DownloadFilesTask;
  const auto changes = app.ViewVersionChangeTask;

  app.CancelRunningTasks();
  EXPECT_TRUE(app.DownloadFilesTask->CancellationRequested());
  EXPECT_TRUE(app.InstallUpdateTask->CancellationRequested());
  EXPECT_TRUE(app.ValidationTask->CancellationRequested());
  // Cancelling skips the version-changes task, while termination below stops it too.
  EXPECT_FALSE(app.ViewVersionChangeTask->CancellationRequested());
  EXPECT_FALSE(download->Stopped()) << "cancelling leaves the tasks running";

  app.TerminateRunningTasks();
  EXPECT_EQ(app.DownloadFilesTask, nullptr);
  EXPECT_EQ(app.InstallUpdateTask, nullptr);
  EXPECT_EQ(app.ValidationTask, nullptr);
  EXPECT_EQ(app.ViewVersionChangeTask, nullptr);
  EXPECT_TRUE(download->Stopped());
  EXPECT_TRUE(changes->Stopped());
  app.TerminateRunningTasks();  // nothing set: nothing to do
}

TEST_F(TKorvelApplicationTest, HasRunningProcessNamesTheInstalledExecutable) {
  auto app = App("Designer.exe", {});
  // The stale text shows that the output name is emptied when no process is found, not merely left
  // alone.
  std::string name = "stale";
  EXPECT_FALSE(app->HasRunningProcess(name));
  EXPECT_EQ(name, "");

  const fs::path folder = Root() / "running";
  fs::create_directories(folder);
  // A copy of sleep gives a real process whose executable lies in the registered folder. Its 60
  // seconds outlast the check, and the test kills it well before then.
  fs::copy_file("/bin/sleep", folder / "Designer.exe");
  Register("Designer.exe", folder.string());
  EXPECT_FALSE(app->HasRunningProcess(name));

  const std::string exe = (folder / "Designer.exe").string();
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("60"), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number, with 0 for success. Stopping here on failure matters
  // because pid could still be 0, and kill with 0 signals the caller's whole process group.
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  EXPECT_TRUE(app->HasRunningProcess(name));
  EXPECT_EQ(name, "Designer.exe");
  kill(pid, SIGKILL);
  // Collects the killed child so that it does not remain as a zombie while the test program runs.
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace korvel
