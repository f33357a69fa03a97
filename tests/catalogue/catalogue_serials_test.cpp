#include "catalogue/TCatalogueSerials.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

TEST_F(TCatalogueSerialsTest, IsPrivateToTheUserAndLeavesNoTemporaryFile) {
  const TCatalogueSerials store(Path());
  ASSERT_TRUE(store.Raise("http://a/?x=\"<&>\"", 2));
  EXPECT_EQ(store.Highest("http://a/?x=\"<&>\""), 2u);
  struct stat info {};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int stores = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Root())) {
    if (entry.path().filename().string().find("KorvelSerials") != std::string::npos) ++stores;
  }
  EXPECT_EQ(stores, 1);
}

TEST_F(TCatalogueSerialsTest, AnUnreadableStoreCountsAsEmptyAndIsReplacedByTheNextRaise) {
  test::WriteTextFile(Path(), "<CatalogueSerials><Server Address=\"http://a/\" Serial=\"9");
  const TCatalogueSerials store(Path());
  EXPECT_EQ(store.Highest("http://a/"), 0u);
  ASSERT_TRUE(store.Raise("http://a/", 4));
  EXPECT_EQ(store.Highest("http://a/"), 4u);
  // A damaged entry is skipped, the others still count.
  test::WriteTextFile(Path(),
                      "<CatalogueSerials><Server Address=\"http://a/\" Serial=\"-5\"/>"
                      "<Server Address=\"http://b/\" Serial=\"6\"/></CatalogueSerials>");
  EXPECT_EQ(store.Highest("http://a/"), 0u);
  EXPECT_EQ(store.Highest("http://b/"), 6u);
}

TEST_F(TCatalogueSerialsTest, TheUsersStoreLivesInTheDataFolder) {
  ASSERT_TRUE(TCatalogueSerials::ForUser().Raise("http://a/", 5));
  EXPECT_TRUE(std::filesystem::exists(GetUserDataFolder() + "KorvelSerials.xml"));
  EXPECT_EQ(TCatalogueSerials(GetUserDataFolder() + "KorvelSerials.xml").Highest("http://a/"), 5u);
}

}  // namespace
}  // namespace korvel
