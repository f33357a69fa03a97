// Wrong repository: another repository signed with the same key (a staging repository) served
// at the release address is refused by the name inside its signed catalogue, and its higher
// serial does not lock the client out of the genuine release repository afterwards.
#include "conformance/RepositorySimulator.h"

namespace korvel::conformance {
namespace {

using WrongRepositoryTest = RepositorySimulator;

TEST_F(WrongRepositoryTest, AnotherRepositorySignedWithTheSameKeyIsRefusedAndRaisesNothing) {
  RunPublish({"init", Repository().string(), "--repository", "release", "--sign", Key().string()});
  PublishSigned("DemoApp", "1.0.0.0", "1");
  ASSERT_EQ(RunUpdate("release-1"), 0) << RunErr();

  // Staging runs ahead of release: its serial is well above the release catalogue's.
  const fs::path staging = Root() / "staging";
  RunPublish({"init", staging.string(), "--repository", "staging", "--sign", Key().string()});
  PublishSigned("DemoApp", "1.0.0.0", "3", staging);
  PublishSigned("DemoApp", "2.0.0.0", "3", staging);
  PublishSigned("DemoApp", "3.0.0.0", "3", staging);
  const fs::path release = Root() / "release-held";
  fs::rename(Repository(), release);
  fs::copy(staging, Repository(), fs::copy_options::recursive);
  const std::string storeBefore = test::ReadTextFile(SerialStore());

  ASSERT_EQ(RunUpdate("staging"), 1) << RunErr();
  EXPECT_NE(RunErr().find(Refused("KorvelApps.xml",
                                  "it is the catalogue of the repository \"staging\", not of the "
                                  "one first seen at this server")),
            std::string::npos)
      << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("1")));
  EXPECT_TRUE(OnlyCatalogueRequested()) << ::testing::PrintToString(Requests());
  EXPECT_EQ(test::ReadTextFile(SerialStore()), storeBefore);

  // Back at release, its next catalogue is not taken for an older one.
  fs::remove_all(Repository());
  fs::rename(release, Repository());
  PublishSigned("DemoApp", "2.0.0.0", "2");
  ASSERT_EQ(RunUpdate("release-2"), 0) << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("2")));
}

}  // namespace
}  // namespace korvel::conformance
