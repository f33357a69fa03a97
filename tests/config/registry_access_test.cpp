/*
 * Checks the registry-style helpers on top of the settings store: writing and deleting user
 * values, and looking up program folders. The fixture points the machine store at a file below the
 * test's own root, so a test supplies machine values as INI text and user values through the write
 * helper.
 */
#include "config/RegistryAccess.h"

#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

class RegistryAccessTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    TSettingsStore::SetMachineStorePathForTesting((Root() / "machine.ini").string());
  }
  void TearDown() override { TSettingsStore::SetMachineStorePathForTesting(""); }
};

TEST_F(RegistryAccessTest, WriteAndDeleteUserValues) {
  EXPECT_FALSE(DeleteUserRegistryValue("Software\\Korvel", "Language")) << "no such key";
  ASSERT_TRUE(WriteUserRegistryString("Software\\Korvel", "Language", "de"));
  EXPECT_EQ(TSettingsStore::User().ReadString("Software\\Korvel", "Language"), "de");
  EXPECT_FALSE(DeleteUserRegistryValue("Software\\Korvel", "Other"));
  EXPECT_TRUE(DeleteUserRegistryValue("Software\\Korvel", "Language"));
  EXPECT_FALSE(TSettingsStore::User().ReadString("Software\\Korvel", "Language").has_value());
  // Deleting reports true only when a value was there, so the second deletion of the same value
  // fails.
  EXPECT_FALSE(DeleteUserRegistryValue("Software\\Korvel", "Language"));
  EXPECT_FALSE(WriteUserRegistryString("", "Language", "de")) << "a value that was not stored";
}

TEST_F(RegistryAccessTest, AppPathsFolderPrefersUserStoreAndEndsWithSeparator) {
  test::WriteTextFile(Root() / "machine.ini",
                      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Designer.exe]\n"
                      "Path=/opt/designer\n"
                      "[SOFTWARE\\Korvel\\Viewer.exe]\nPath=/opt/viewer/\n"
                      "[SOFTWARE\\Korvel\\Empty.exe]\nPath=\n");
  // An empty key stands for the App Paths key; otherwise the given prefix, with its final
  // backslash, is joined to the program name.
  EXPECT_EQ(ReadAppPathsRecord("", "Designer.exe").Folder, "/opt/designer/");
  EXPECT_EQ(ReadAppPathsRecord("SOFTWARE\\Korvel\\", "Viewer.exe").Folder, "/opt/viewer/");
  EXPECT_EQ(ReadAppPathsRecord("SOFTWARE\\Korvel\\", "Empty.exe").Folder, "");
  EXPECT_EQ(ReadAppPathsRecord("", "Missing.exe").Folder, "");

  // The machine file still holds /opt/designer, so the new answer shows that the user store wins.
  ASSERT_TRUE(WriteUserRegistryString(std::string(kAppPathsKey) + "\\Designer.exe", "Path", "/home/u/designer"));
  EXPECT_EQ(ReadAppPathsRecord("", "Designer.exe").Folder, "/home/u/designer/");
}

}  // namespace
}  // namespace korvel
