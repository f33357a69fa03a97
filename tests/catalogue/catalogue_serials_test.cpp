#include "catalogue/TCatalogueSerials.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "config/Folders.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

class TCatalogueSerialsTest : public test::HermeticTest {
 protected:
  std::string Path() const { return (Root() / "KorvelSerials.xml").string(); }
};

TEST_F(TCatalogueSerialsTest, KeepsTheHighestSerialPerServerAcrossInstances) {
  const TCatalogueSerials store(Path());
  EXPECT_EQ(store.Highest("http://a/"), 0u);
  ASSERT_TRUE(store.Raise("http://a/", 7));
  ASSERT_TRUE(store.Raise("http://b/", 18446744073709551615ull));
  // A lower serial never replaces a higher one.
  ASSERT_TRUE(store.Raise("http://a/", 3));

  const TCatalogueSerials reopened(Path());
  EXPECT_EQ(reopened.Highest("http://a/"), 7u);
  EXPECT_EQ(reopened.Highest("http://b/"), 18446744073709551615ull);
  EXPECT_EQ(reopened.Highest("http://a"), 0u);
  ASSERT_TRUE(reopened.Raise("http://a/", 8));
  EXPECT_EQ(store.Highest("http://a/"), 8u);
}

TEST_F(TCatalogueSerialsTest, StoreAndBackupArePrivateToTheUserAndNoTemporaryFileIsLeft) {
  const TCatalogueSerials store(Path());
  ASSERT_TRUE(store.Raise("http://a/?x=\"<&>\"", 2));
  EXPECT_EQ(store.Highest("http://a/?x=\"<&>\""), 2u);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Root())) {
    const std::string name = entry.path().filename().string();
    if (name.find("KorvelSerials") == std::string::npos) continue;
    names.insert(name);
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"KorvelSerials.xml", "KorvelSerials.xml.backup"}));
}

// A damaged store must never read as empty: that would accept any older signed catalogue.
TEST_F(TCatalogueSerialsTest, ADamagedStoreIsReadFromItsBackupAndNeverAsEmpty) {
  const std::string truncated = "<CatalogueSerials><Server Address=\"http://a/\" Serial=\"9";
  const std::string badEntry =
      "<CatalogueSerials><Server Address=\"http://a/\" Serial=\"-5\"/>"
      "<Server Address=\"http://b/\" Serial=\"6\"/></CatalogueSerials>";
  for (const std::string& damage : {std::string(), truncated, badEntry, std::string("<Other/>")}) {
    SCOPED_TRACE("damage: " + damage);
    std::filesystem::remove(Path());
    std::filesystem::remove(TCatalogueSerials::BackupPathOf(Path()));
    const TCatalogueSerials store(Path());
    ASSERT_TRUE(store.Raise("http://a/", 9));
    test::WriteTextFile(Path(), damage);
    EXPECT_EQ(store.Highest("http://a/"), 9u);
    // The next raise starts from the backup's serials, not from nothing.
    ASSERT_TRUE(store.Raise("http://c/", 2));
    EXPECT_EQ(store.Highest("http://a/"), 9u);
    EXPECT_EQ(TCatalogueSerials(Path()).Highest("http://c/"), 2u);

    // With the backup damaged as well (or gone with the store damaged) nothing is known.
    test::WriteTextFile(Path(), damage);
    test::WriteTextFile(TCatalogueSerials::BackupPathOf(Path()), truncated);
    EXPECT_EQ(store.Highest("http://a/"), std::nullopt);
    EXPECT_FALSE(store.Raise("http://a/", 10));
    std::filesystem::remove(TCatalogueSerials::BackupPathOf(Path()));
    EXPECT_EQ(store.Highest("http://a/"), std::nullopt);
  }
}

TEST_F(TCatalogueSerialsTest, ALostStoreIsReadFromItsBackup) {
  const TCatalogueSerials store(Path());
  ASSERT_TRUE(store.Raise("http://a/", 5));
  std::filesystem::remove(Path());
  EXPECT_EQ(store.Highest("http://a/"), 5u);
  std::filesystem::remove(TCatalogueSerials::BackupPathOf(Path()));
  EXPECT_EQ(store.Highest("http://a/"), 0u);
}

TEST_F(TCatalogueSerialsTest, NamedRepositoriesAreCountedByNameAndTheFirstNameSeenStays) {
  const TCatalogueSerials store(Path());
  ASSERT_TRUE(store.Raise("http://a/", 7));
  // The first named catalogue at an address may not go below the unnamed ones seen there.
  EXPECT_EQ(store.Recall("http://a/", "release")->Serial, 7u);
  EXPECT_EQ(store.Recall("http://a/", "release")->Repository, "");
  ASSERT_TRUE(store.Raise("http://a/", 8, "release"));
  ASSERT_TRUE(store.Raise("http://b/", 50, "staging"));

  const TCatalogueSerials reopened(Path());
  const std::optional<TServerRecord> atA = reopened.Recall("http://a/", "release");
  ASSERT_TRUE(atA);
  EXPECT_EQ(atA->Serial, 8u);
  EXPECT_EQ(atA->Repository, "release");
  // Another name asked at a: its own serial, and the name that stays with a.
  EXPECT_EQ(reopened.Recall("http://a/", "staging")->Serial, 50u);
  EXPECT_EQ(reopened.Recall("http://a/", "staging")->Repository, "release");
  // A later name never replaces the first one, however high its serial.
  ASSERT_TRUE(reopened.Raise("http://a/", 60, "staging"));
  EXPECT_EQ(reopened.Recall("http://a/", "")->Repository, "release");
  EXPECT_EQ(reopened.Recall("http://a/", "release")->Serial, 8u);
  EXPECT_EQ(reopened.Highest("http://a/"), 7u);
}

TEST_F(TCatalogueSerialsTest, TheUsersStoreLivesInTheDataFolder) {
  ASSERT_TRUE(TCatalogueSerials::ForUser().Raise("http://a/", 5));
  EXPECT_TRUE(std::filesystem::exists(GetUserDataFolder() + "KorvelSerials.xml"));
  EXPECT_EQ(TCatalogueSerials(GetUserDataFolder() + "KorvelSerials.xml").Highest("http://a/"), 5u);
}

}  // namespace
}  // namespace korvel
