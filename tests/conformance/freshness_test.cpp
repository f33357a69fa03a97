// Indefinite freeze: once a server has served a timestamp, its catalogue is read only with a
// valid, unexpired timestamp that names exactly that catalogue, even while the catalogue's own
// expiry is far away.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "conformance/RepositorySimulator.h"
#include "engine/DescriptorDigests.h"

namespace korvel::conformance {
namespace {

// Lets each case make the served repository stale in one way, then checks that the client refuses
// it, keeps its installed version and updates once the genuine files are back. The helpers are
// public because the case lambdas call them from outside the class. They rewrite files in place,
// so a signature has to be made after the last change to its file.
class FreshnessTest : public RepositorySimulator {
 public:
  using RepositorySimulator::Catalogue;
  using RepositorySimulator::Signature;
  fs::path Timestamp() const { return Repository() / "KorvelTimestamp.xml"; }

  void SignFile(const fs::path& file) {
    std::string signature;
    std::string error;
    ASSERT_TRUE(SignEd25519(Key().string(), test::ReadTextFile(file), signature, error)) << error;
    test::WriteTextFile(Signature(file), signature + "\n");
  }

  // A timestamp as the timestamp key would sign it, naming the catalogue served now.
  void WriteTimestamp(std::uint64_t serial, const std::string& expires) {
    // The digest, size and serial all come from the catalogue as it is on disk now, so a later
    // change to the catalogue leaves this timestamp naming the old one.
    const int fd = ::open(Catalogue().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const TDigestResult digests = DigestDescriptor({fd, true});
    ::close(fd);
    const std::string catalogue = test::ReadTextFile(Catalogue());
    std::smatch serialMatch;
    ASSERT_TRUE(std::regex_search(catalogue, serialMatch, std::regex("Serial=\"([0-9]+)\"")));
    test::WriteTextFile(Timestamp(),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Timestamp Serial=\"" +
                            std::to_string(serial) + "\" Expires=\"" + expires +
                            "\" CatalogueSHA256=\"" + digests.Sha256 + "\" CatalogueSize=\"" +
                            std::to_string(fs::file_size(Catalogue())) + "\" CatalogueSerial=\"" +
                            serialMatch[1].str() + "\"/>\n");
    SignFile(Timestamp());
  }
};

// A case may alter only the catalogue, the timestamp and their signatures, as the test restores
// nothing else.
struct TStaleCase {
  const char* name;
  std::function<void(FreshnessTest&)> stale;
  const char* refusedFile;
  const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes.
void PrintTo(const TStaleCase& c, std::ostream* out) { *out << c.name; }

class StaleRepositoryTest : public FreshnessTest,
                            public ::testing::WithParamInterface<TStaleCase> {};

TEST_P(StaleRepositoryTest, IsRefusedAndTheGenuineOneStillUpdates) {
  PublishSigned("DemoApp", "1.0.0.0", "1");
  // The timestamp has to exist before the first update: that run shows it to the client, which the
  // case of the removed timestamp relies on.
  RunPublish({"timestamp", Repository().string(), "--key", Key().string(), "--expires-in", "2"});
  ASSERT_EQ(RunUpdate("release-1"), 0) << RunErr();
  // Publishing renews the timestamp along with the catalogue.
  PublishSigned("DemoApp", "2.0.0.0", "2");
  const auto genuine =
      SaveFiles({Catalogue(), Signature(Catalogue()), Timestamp(), Signature(Timestamp())});
  GetParam().stale(*this);
  // A failed ASSERT inside a helper returns only from that helper, so the test has to stop here
  // itself.
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_EQ(RunUpdate("stale"), 1) << RunErr();
  EXPECT_NE(RunErr().find(Refused(GetParam().refusedFile, GetParam().reason)), std::string::npos)
      << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("1")));
  EXPECT_TRUE(OnlyCatalogueRequested()) << ::testing::PrintToString(Requests());

  RestoreFiles(genuine);
  // The refusal must leave nothing behind that blocks the genuine files, even after a refused
  // timestamp with serial 99.
  ASSERT_EQ(RunUpdate("genuine"), 0) << RunErr();
  EXPECT_EQ(FolderDigests(Install()), FolderDigests(Content("2")));
}

INSTANTIATE_TEST_SUITE_P(
    Freeze, StaleRepositoryTest,
    ::testing::Values(
        TStaleCase{"ExpiredTimestampOfAValidCatalogue",
                   [](FreshnessTest& test) { test.WriteTimestamp(99, "2020-01-31T08:00:00Z"); },
                   "KorvelTimestamp.xml", "expired on 2020-01-31 08:00:00 UTC"},
        TStaleCase{"TimestampNoLongerServed",
                   [](FreshnessTest& test) {
                     fs::remove(test.Timestamp());
                     fs::remove(test.Signature(test.Timestamp()));
                   },
                   "KorvelTimestamp.xml", "missing, though this server has served one before"},
        TStaleCase{"CatalogueTheTimestampDoesNotName",
                   [](FreshnessTest& test) {
                     // "True" and "true" are both four bytes, so the catalogue keeps its size and
                     // serial and only its SHA-256 departs from the timestamp.
                     std::string text = test::ReadTextFile(test.Catalogue());
                     text = std::regex_replace(text, std::regex("Availability>True<"),
                                               "Availability>true<");
                     test::WriteTextFile(test.Catalogue(), text);
                     // With a valid new signature, the refusal has to come from the timestamp,
                     // which is left as published.
                     test.SignFile(test.Catalogue());
                   },
                   "KorvelApps.xml", "it is not the catalogue the server's timestamp names"}),
    [](const ::testing::TestParamInfo<TStaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel::conformance
