// Rollback: an older catalogue that is still validly signed is refused, also when the store of
// the serials the client has seen is damaged; a store that cannot be read at all refuses
// everything until someone deletes it on purpose.
#include "conformance/RepositorySimulator.h"

namespace korvel::conformance {
namespace {

class RollbackTest : public RepositorySimulator {
 protected:
  // Releases 1 and 2 published and installed in turn; the catalogue of release 1 kept.
  void InstallTwoReleases() {
    PublishSigned("DemoApp", "1.0.0.0", "1");
    m_first = SaveFiles({Catalogue(), Signature(Catalogue())});
    ASSERT_EQ(RunUpdate("release-1"), 0) << RunErr();
    PublishSigned("DemoApp", "2.0.0.0", "2");
    ASSERT_EQ(RunUpdate("release-2"), 0) << RunErr();
    ASSERT_EQ(FolderDigests(Install()), FolderDigests(Content("2")));
  }

  static void Truncate(const fs::path& file) {
    const std::string text = test::ReadTextFile(file);
    ASSERT_GT(text.size(), 20u);
    test::WriteTextFile(file, text.substr(0, text.size() / 2));
  }

  std::map<fs::path, std::string> m_first;
};

TEST_F(RollbackTest, AnOlderCatalogueIsRefusedWhenTheSerialStoreIsTruncated) {
  InstallTwoReleases();
  const auto second = SaveFiles({Catalogue(), Signature(Catalogue())});
  Truncate(SerialStore());
  RestoreFiles(m_first);

  ASSERT_EQ(RunUpdate("rollback"), 1) << RunErr();
  EXPECT_NE(RunErr().find(Refused("KorvelApps.xml", "older than a catalogue already seen")),
            std::string::npos)
      << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("2")));
  EXPECT_TRUE(OnlyCatalogueRequested()) << ::testing::PrintToString(Requests());

  // The genuine repository goes on; its next serial is stored whole again.
  RestoreFiles(second);
  PublishSigned("DemoApp", "3.0.0.0", "3");
  ASSERT_EQ(RunUpdate("release-3"), 0) << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("3")));
  EXPECT_NE(test::ReadTextFile(SerialStore()).find("Serial=\"3\""), std::string::npos);
}

TEST_F(RollbackTest, AStoreDamagedWithItsBackupRefusesUntilItIsDeletedOnPurpose) {
  InstallTwoReleases();
  PublishSigned("DemoApp", "3.0.0.0", "3");
  Truncate(SerialStore());
  test::WriteTextFile(SerialBackup(), "");

  ASSERT_EQ(RunUpdate("damaged"), 1) << RunErr();
  EXPECT_NE(RunErr().find("delete " + SerialStore().string()), std::string::npos) << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("2")));
  EXPECT_TRUE(OnlyCatalogueRequested()) << ::testing::PrintToString(Requests());

  fs::remove(SerialStore());
  fs::remove(SerialBackup());
  ASSERT_EQ(RunUpdate("reset"), 0) << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("3")));
}

}  // namespace
}  // namespace korvel::conformance
