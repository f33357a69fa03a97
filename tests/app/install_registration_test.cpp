/*
 * Records an application as installed in the user's or the machine's settings store and checks
 * that it is found again. The fixture moves the machine store below Root() and gives the
 * application a list of program names of which the first is unusable. Each test calls
 * RecordInstalledApplication and then looks at the outcome from another side: the application's
 * own lookups, the keys in both stores, the file modes or the server's installation index.
 */
#include "app/InstallRegistration.h"

#include "catalogue/TKorvelApplication.h"
#include "config/RegistryAccess.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class InstallRegistrationTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    // Keeps the tests away from the real machine-wide settings, which would also need more rights
    // to write.
    TSettingsStore::SetMachineStorePathForTesting((MachineFolder() / "settings.ini").string());
    test::WriteTextFile(Folder() / "start.sh", "#!/bin/sh\n");
    // The first name leads out of the folder and is passed over. The next one, start.sh, exists in
    // the folder and becomes the last part of the record's key.
    m_application.SetProcess("../evil, start.sh, other.sh");
  }
  void TearDown() override { TSettingsStore::SetMachineStorePathForTesting(""); }

  fs::path MachineFolder() const { return Root() / "etc" / "Korvel"; }
  fs::path Folder() const { return Root() / "apps" / "Demo"; }

  TKorvelApplication m_application;
};

TEST_F(InstallRegistrationTest, TheWindowRecognisesWhatWasRecordedInEitherStore) {
  for (const TRecordStore store : {TRecordStore::User, TRecordStore::Machine}) {
    SCOPED_TRACE(store == TRecordStore::User ? "user store" : "machine store");
    // Both stores are emptied first, or the record of the user round would still answer in the
    // machine round.
    fs::remove(TSettingsStore::User().FilePath());
    fs::remove_all(MachineFolder());
    ASSERT_FALSE(m_application.IsInstalled());

    ASSERT_TRUE(RecordInstalledApplication(m_application, Folder().string(), "1.0.0.0", store));
    EXPECT_EQ(m_application.InstalledVersion(), "1.0.0.0");
    // The folder was passed without a trailing slash and comes back with one. The update below
    // passes it with the slash, and both forms have to mean the same folder.
    EXPECT_EQ(m_application.InstalledFilesLocation(), Folder().string() + "/");
    // An update into the same folder keeps the record current.
    ASSERT_TRUE(
        RecordInstalledApplication(m_application, Folder().string() + "/", "2.0.0.0", store));
    EXPECT_EQ(m_application.InstalledVersion(), "2.0.0.0");

    // Only the store asked for was written.
    const std::string key = std::string(kAppPathsKey) + "\\start.sh";
    TSettingsStore& written =
        store == TRecordStore::User ? TSettingsStore::User() : TSettingsStore::Machine();
    TSettingsStore& untouched =
        store == TRecordStore::User ? TSettingsStore::Machine() : TSettingsStore::User();
    EXPECT_TRUE(written.KeyExists(key));
    EXPECT_FALSE(untouched.KeyExists(key));
  }
}

TEST_F(InstallRegistrationTest, TheMachineRecordIsReadableByEveryUser) {
  ASSERT_TRUE(RecordInstalledApplication(m_application, Folder().string(), "1.0.0.0",
                                         TRecordStore::Machine));
  struct stat info {};
  ASSERT_EQ(::stat((MachineFolder() / "settings.ini").c_str(), &info), 0);
  // The mask drops the file type bits. Mode 0644 lets everyone read the file but only its owner
  // write it.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(MachineFolder().c_str(), &info), 0);
  // The folder needs the execute bits as well, because other users could not reach the file inside
  // without them.
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(InstallRegistrationTest,
       TheApplicationsOwnKeyIsUsedAndNothingIsRecordedWithoutASafeProgram) {
  // With a key of its own the application is recorded there and not under the shared App Paths
  // key.
  m_application.RegistrySetup = "SOFTWARE\\Korvel\\Demo\\";
  m_application.Name = "Korvel Demo";
  m_application.Credentials.ServerName = "Connect-Beta";
  ASSERT_TRUE(
      RecordInstalledApplication(m_application, Folder().string(), "3.1", TRecordStore::User));
  // The store keeps the version as it was given, while InstalledVersion fills it up to four parts:
  // 3.1 becomes 3.1.0.0.
  EXPECT_EQ(ReadAppPathsRecord("SOFTWARE\\Korvel\\Demo\\", "start.sh").Version, "3.1");
  EXPECT_EQ(m_application.InstalledVersion(), "3.1.0.0");
  // The server's index names the application and where its record is.
  const std::vector<TRegisteredInstallation> index = ReadInstallationIndex("Connect-Beta");
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].Application, "Korvel Demo");
  EXPECT_EQ(index[0].Program, "start.sh");
  EXPECT_EQ(index[0].RegistrySetup, "SOFTWARE\\Korvel\\Demo\\");

  TKorvelApplication unsafe;
  // Neither entry is a plain file name: one climbs out of the folder and the other names a
  // subfolder. With no usable program left, the call has to fail.
  unsafe.SetProcess("../evil, sub/x");
  EXPECT_FALSE(
      RecordInstalledApplication(unsafe, Folder().string(), "1.0.0.0", TRecordStore::User));
  EXPECT_FALSE(RecordInstalledApplication(m_application, "", "1.0.0.0", TRecordStore::User));
  // Covers the whole test: neither the accepted record nor the two refused ones may have written
  // under the shared branch.
  EXPECT_FALSE(TSettingsStore::User().KeyExists("SOFTWARE\\Microsoft"));
}

TEST_F(InstallRegistrationTest, AFailedWriteIsReported) {
  // The machine store's folder cannot be created below a file.
  test::WriteTextFile(Root() / "etc", "not a folder");
  EXPECT_FALSE(RecordInstalledApplication(m_application, Folder().string(), "1.0.0.0",
                                          TRecordStore::Machine));
}

}  // namespace
}  // namespace korvel
