/*
 * Tests how one server loads its application catalogue and what it falls back to when the file is
 * missing or damaged. Damage is answered by copying the backup over the catalogue, whereas a
 * missing file leaves the disk untouched and keeps the list in memory. A newly started server
 * without a catalogue lists the backup or, failing that, the recorded installations, except in the
 * unattended mode. Names and paths must be set before loading, since entries are stamped with the
 * server's credentials and recorded installations are looked up by server name. A recording
 * presenter counts the warnings a user would see.
 */
#include "servers/TKorvelServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "config/Folders.h"
#include "config/RegistryAccess.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

using test::ReadTextFile;
using test::TestDataPath;
using test::WriteTextFile;

class KorvelServerTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(presenter);
    const std::string folder = GetUserDataFolder() + "Channel/";
    server.Credentials.ServerName = "Connect-Beta-External";
    server.Credentials.ServerAddress = "http://example.invalid/updater/Beta/";
    server.Credentials.UserName = "beta";
    server.Credentials.Password = "secret";
    // Both setters also create the folder of the path they are given, so the tests can rely on it.
    server.SetAppXml(folder + "KorvelApps.xml");
    server.SetAppXmlBackup(folder + "KorvelBckpApps.xml");
  }
  void TearDown() override { InstallMessagePresenter(nullptr); }

  static std::string Fixture(const std::string& name) {
    return ReadTextFile(TestDataPath("servers/" + name));
  }

  std::shared_ptr<TRecordingPresenter> presenter;
  TKorvelServer server;
};

TEST_F(KorvelServerTest, SettingPathsCreatesTheirFolders) {
  EXPECT_TRUE(std::filesystem::is_directory(GetUserDataFolder() + "Channel"));
  server.SetAppXmlBackup((Root() / "deep/er/backup.xml").string());
  EXPECT_TRUE(std::filesystem::is_directory(Root() / "deep/er"));
}

TEST_F(KorvelServerTest, LoadStampsEveryApplicationWithTheServersCredentials) {
  EXPECT_FALSE(server.ApplicationsLoaded);
  WriteTextFile(server.AppXml(), Fixture("beta_apps.xml"));
  server.LoadApplicationFromXml(runBasic);

  EXPECT_TRUE(server.ApplicationsLoaded);
  // "New" is measured against the list held before the load. Against the empty starting list the
  // first load brings something new; repeating it clears the flag.
  EXPECT_TRUE(server.NewItemAvailable);
  ASSERT_EQ(server.Applications.ApplicationCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(server.Applications.Items(i)->Credentials.IsSameAs(server.Credentials))
        << server.Applications.Items(i)->Name;
  }
  // The same catalogue again brings nothing new.
  server.LoadApplicationFromXml(runBasic);
  EXPECT_TRUE(server.ApplicationsLoaded);
  EXPECT_FALSE(server.NewItemAvailable);
  EXPECT_EQ(presenter->Count(), 0u);
}

TEST_F(KorvelServerTest, MissingCatalogueKeepsThePreviousApplicationsSilently) {
  WriteTextFile(server.AppXml(), Fixture("beta_apps.xml"));
  server.LoadApplicationFromXml(runBasic);
  std::filesystem::remove(server.AppXml());
  // The backup lists two applications and the loaded catalogue three, so the count below tells
  // which of them was used.
  WriteTextFile(server.AppXmlBackup(), Fixture("release_apps.xml"));

  server.LoadApplicationFromXml(runBasic);

  // The flag describes the latest load and not whether the list is filled: it is false here while
  // three applications remain.
  EXPECT_FALSE(server.ApplicationsLoaded);
  EXPECT_EQ(server.Applications.ApplicationCount(), 3);
  EXPECT_FALSE(std::filesystem::exists(server.AppXml())) << "the backup is only for damage";
  EXPECT_EQ(presenter->Count(), 0u);
}

TEST_F(KorvelServerTest, AStartWithoutACopyListsTheLastGoodOneExceptForTheUnattendedUpdate) {
  WriteTextFile(server.AppXmlBackup(), Fixture("release_apps.xml"));
  struct Case {
    TRunMode mode;
    int listed;
  };
  // The unattended update must not update from an old list.
  for (const Case c : {Case{runBasic, 2}, Case{runSilent, 2}, Case{runSilentUpdate, 0}}) {
    // A fresh object has no earlier list in memory, which is what makes it turn to the backup.
    TKorvelServer started;
    started.SetAppXml(server.AppXml());
    started.SetAppXmlBackup(server.AppXmlBackup());
    started.LoadApplicationFromXml(c.mode);
    EXPECT_EQ(started.Applications.ApplicationCount(), c.listed) << c.mode;
  }
  EXPECT_FALSE(std::filesystem::exists(server.AppXml()))
      << "the next download is not made conditional on it";
  EXPECT_EQ(presenter->Count(), 0u);
}

TEST_F(KorvelServerTest, WithoutAnyCopyTheInstallationsTheClientRecordedStayListed) {
  // Entries for everyone go to a machine-wide store, so it is redirected into the test folder
  // before any record is written, and reset at the end.
  TSettingsStore::SetMachineStorePathForTesting((Root() / "machine.ini").string());
  // Builds what a finished installation leaves behind: a start file, a record with folder and
  // version, and an index entry filed under the server's name. The parameter named server hides
  // the fixture member. A failing ASSERT leaves only this lambda.
  const auto install = [&](const std::string& name, const std::string& server, bool machine) {
    const std::filesystem::path folder = Root() / "apps" / name;
    WriteTextFile(folder / "start.sh", "#!/bin/sh\n");
    ASSERT_TRUE(WriteAppPathsRecord(AppPathsKey("SOFTWARE\\Korvel\\" + name + "\\", "start.sh"),
                                    folder.string(), "1.2.0.0", machine));
    ASSERT_TRUE(WriteInstallationIndexEntry(
        server, {name, "start.sh", "SOFTWARE\\Korvel\\" + name + "\\"}, machine));
  };
  install("Designer", server.Credentials.ServerName, false);
  install("Viewer", server.Credentials.ServerName, true);  // an elevated install, for everyone
  install("Other", "Connect-Release", false);              // another server's
  install("Removed", server.Credentials.ServerName, false);
  // The records of this application stay while its folder goes, so it must be dropped from the
  // list.
  std::filesystem::remove_all(Root() / "apps" / "Removed");

  struct Case {
    TRunMode mode;
    std::vector<std::string> listed;
  };
  for (const Case& c : {Case{runBasic, {"Designer", "Viewer"}}, Case{runSilentUpdate, {}}}) {
    TKorvelServer started;
    // The credentials come first because the index is searched by server name; this is also what
    // keeps "Other" out.
    started.Credentials.CopyFrom(server.Credentials);
    started.SetAppXml(server.AppXml());
    started.SetAppXmlBackup(server.AppXmlBackup());
    started.LoadApplicationFromXml(c.mode);
    std::vector<std::string> listed;
    for (int i = 0; i < started.Applications.ApplicationCount(); ++i) {
      const TKorvelApplication& application = *started.Applications.Items(i);
      listed.push_back(application.Name);
      EXPECT_EQ(application.InstalledVersion(), "1.2.0.0") << application.Name;
      // The installed version comes from the record, but without a catalogue there are no versions
      // to choose from.
      EXPECT_EQ(application.VersionCount(), 0) << "nothing to offer without the catalogue";
      EXPECT_TRUE(application.Credentials.IsSameAs(server.Credentials));
    }
    EXPECT_EQ(listed, c.listed) << c.mode;
    EXPECT_FALSE(started.ApplicationsLoaded);
  }

  // Once a copy of the catalogue is at hand, it alone says what the server offers.
  WriteTextFile(server.AppXmlBackup(), Fixture("release_apps.xml"));
  TKorvelServer started;
  started.Credentials.CopyFrom(server.Credentials);
  started.SetAppXml(server.AppXml());
  started.SetAppXmlBackup(server.AppXmlBackup());
  started.LoadApplicationFromXml(runBasic);
  // The two entries are those of the backup; Designer is still installed but is not in it, so it
  // is no longer listed.
  EXPECT_EQ(started.Applications.ApplicationCount(), 2);
  EXPECT_EQ(started.Applications.GetApplicationByName("Designer"), nullptr);
  TSettingsStore::SetMachineStorePathForTesting("");
}

// A damaged download is replaced by the backup; only the basic mode tells the user.
TEST_F(KorvelServerTest, DamagedCatalogueFallsBackToTheBackup) {
  struct Case {
    const char* fixture;
    TRunMode mode;
    std::size_t warnings;
  };
  // An unattended update uses the backup here too, although it lists nothing when it starts
  // without a catalogue.
  const Case cases[] = {
      {"not_xml_apps.xml", runBasic, 1},          {"truncated_apps.xml", runBasic, 1},
      {"not_xml_apps.xml", runSilent, 0},         {"truncated_apps.xml", runSilent, 0},
      {"truncated_apps.xml", runSilentUpdate, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " in mode " + std::to_string(c.mode));
    presenter->Clear();
    // Both files are written again in every pass because the previous load replaced the damaged
    // catalogue with the backup.
    WriteTextFile(server.AppXml(), Fixture(c.fixture));
    WriteTextFile(server.AppXmlBackup(), Fixture("release_apps.xml"));

    server.LoadApplicationFromXml(c.mode);

    EXPECT_TRUE(server.ApplicationsLoaded);
    ASSERT_EQ(server.Applications.ApplicationCount(), 2);
    EXPECT_EQ(server.Applications.Items(0)->Name, "Beam Designer");
    // The fixture is the release catalogue, yet its entries carry the name of the server that
    // loaded it.
    EXPECT_EQ(server.Applications.Items(0)->Credentials.ServerName, "Connect-Beta-External");
    EXPECT_EQ(ReadTextFile(server.AppXml()), Fixture("release_apps.xml"));
    ASSERT_EQ(presenter->Count(), c.warnings);
    if (c.warnings == 1) {
      const TRecordedBox box = presenter->Boxes()[0];
      EXPECT_EQ(box.Caption, "KORVEL Connect");
      // The style combines several settings in one number; the mask leaves only the icon bits for
      // the comparison.
      EXPECT_EQ(box.Style & MB_ICONMASK, MB_ICONEXCLAMATION);
      // Searching backwards from position 0 can match only at the very start, so this checks that
      // the text begins with the sentence.
      EXPECT_EQ(box.Text.rfind("Could not load the downloaded file in " + server.AppXml() + ".", 0),
                0u)
          << box.Text;
      EXPECT_NE(box.Text.find("Please refresh your content and try again, or contact Korvel "
                              "support."),
                std::string::npos);
    }
  }
}

TEST_F(KorvelServerTest, DamagedCatalogueAndDamagedBackupLeaveTheServerUnloaded) {
  WriteTextFile(server.AppXml(), Fixture("not_xml_apps.xml"));
  WriteTextFile(server.AppXmlBackup(), Fixture("truncated_apps.xml"));

  server.LoadApplicationFromXml(runBasic);

  EXPECT_FALSE(server.ApplicationsLoaded);
  EXPECT_EQ(server.Applications.ApplicationCount(), 0);
  // Two files failed to load, but the user gets a single warning. The damaged backup stays on
  // disk.
  EXPECT_EQ(presenter->Count(), 1u);
  EXPECT_TRUE(std::filesystem::exists(server.AppXmlBackup()));
}

// The last argument says whether the file loaded successfully last time. A backup is replaced only
// if that is true and the file exists, so a good copy is never lost to a missing or damaged file.
TEST_F(KorvelServerTest, BackupIsTakenOnlyOfAValidExistingFile) {
  const std::string file = (Root() / "data.xml").string();
  const std::string backup = (Root() / "backup.xml").string();
  WriteTextFile(backup, "old backup");

  TKorvelServer::BackupXmlTo(file, backup, true);  // nothing to copy
  EXPECT_EQ(ReadTextFile(backup), "old backup");

  WriteTextFile(file, "new content");
  TKorvelServer::BackupXmlTo(file, backup, false);  // the file did not load last time
  EXPECT_EQ(ReadTextFile(backup), "old backup");

  TKorvelServer::BackupXmlTo(file, backup, true);
  EXPECT_EQ(ReadTextFile(backup), "new content");
  // The source is copied, not moved, and stays available for the next load.
  EXPECT_EQ(ReadTextFile(file), "new content");
}

}  // namespace
}  // namespace korvel
