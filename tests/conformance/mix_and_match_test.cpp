// Mix-and-match and wrong software: a genuine, validly signed validity list of another version
// or another application served in place of the one asked for is refused before any file it
// lists is fetched, whether the catalogue pins the list's digest or (signed the earlier way)
// does not.
#include <functional>
#include <regex>

#include "conformance/RepositorySimulator.h"

namespace korvel::conformance {
namespace {

class MixAndMatchTest : public RepositorySimulator {
 public:
  // Serves the list (and signature) of app's version `from` as version 3.0.0.0's of DemoApp.
  void ServeListAsRelease3(const std::string& app, const std::string& from) {
    for (const fs::path& file : {ValidityList(app, from), Signature(ValidityList(app, from))}) {
      const fs::path target = VersionFolder("DemoApp", "3.0.0.0") / file.filename();
      fs::copy_file(file, target, fs::copy_options::overwrite_existing);
    }
  }

  // The catalogue as a publisher that pins no list wrote it, signed again.
  void UnpinLists() {
    std::string text = test::ReadTextFile(Catalogue());
    const std::regex pins(R"( List(SHA256|Size)="[^"]*")");
    ASSERT_TRUE(std::regex_search(text, pins)) << text;
    test::WriteTextFile(Catalogue(), std::regex_replace(text, pins, ""));
    std::string signature;
    std::string error;
    ASSERT_TRUE(SignEd25519(Key().string(), test::ReadTextFile(Catalogue()), signature, error))
        << error;
    test::WriteTextFile(Signature(Catalogue()), signature + "\n");
  }

  bool AnyPackageRequested() const {
    for (const std::string& file : Requests()) {
      if (file.find("/files/") != std::string::npos) return true;
    }
    return false;
  }
};

struct TSwapCase {
  const char* name;
  std::function<void(MixAndMatchTest&)> swap;
  const char* reason;
};

void PrintTo(const TSwapCase& c, std::ostream* out) { *out << c.name; }

class ListSwapTest : public MixAndMatchTest, public ::testing::WithParamInterface<TSwapCase> {};

TEST_P(ListSwapTest, IsRefusedBeforeAnyFileItListsIsFetched) {
  PublishSigned("DemoApp", "1.0.0.0", "1");
  PublishSigned("OtherApp", "1.0.0.0", "3");
  PublishSigned("DemoApp", "2.0.0.0", "2");
  ASSERT_EQ(RunUpdate("release-2"), 0) << RunErr();
  PublishSigned("DemoApp", "3.0.0.0", "3");
  const auto genuine =
      SaveFiles({Catalogue(), Signature(Catalogue()), ValidityList("DemoApp", "3.0.0.0"),
                 Signature(ValidityList("DemoApp", "3.0.0.0"))});
  GetParam().swap(*this);
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_EQ(RunUpdate("swapped"), 1) << RunErr();
  EXPECT_NE(RunErr().find(Refused("ValidityCheck.xml", GetParam().reason)), std::string::npos)
      << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("2")));
  EXPECT_FALSE(AnyPackageRequested()) << ::testing::PrintToString(Requests());

  RestoreFiles(genuine);
  ASSERT_EQ(RunUpdate("genuine"), 0) << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("3")));
}

INSTANTIATE_TEST_SUITE_P(
    GenuineListInTheWrongPlace, ListSwapTest,
    ::testing::Values(
        TSwapCase{"OlderVersionsListPinnedCatalogue",
                  [](MixAndMatchTest& test) { test.ServeListAsRelease3("DemoApp", "1.0.0.0"); },
                  "its size or SHA-256 differs from what the catalogue lists for this version"},
        TSwapCase{"OlderVersionsListUnpinnedCatalogue",
                  [](MixAndMatchTest& test) {
                    test.UnpinLists();
                    test.ServeListAsRelease3("DemoApp", "1.0.0.0");
                  },
                  "it is the list of DemoApp 1.0.0.0, not of DemoApp 3.0.0.0"},
        TSwapCase{"OtherApplicationsListUnpinnedCatalogue",
                  [](MixAndMatchTest& test) {
                    test.UnpinLists();
                    test.ServeListAsRelease3("OtherApp", "1.0.0.0");
                  },
                  "it is the list of OtherApp 1.0.0.0, not of DemoApp 3.0.0.0"}),
    [](const ::testing::TestParamInfo<TSwapCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel::conformance
