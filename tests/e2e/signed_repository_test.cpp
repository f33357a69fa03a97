// Unattended updates from signed repositories: with the publisher's key trusted, a repository
// whose catalogue or validity list was altered, replayed or kept past its time is refused with
// its reason and nothing is installed; a client without trusted keys reads repositories as
// before.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "common/Ed25519.h"
#include "engine/DescriptorDigests.h"
#include "e2e/E2eFixture.h"

namespace korvel::e2e {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

// Fixture that publishes a small two-file application as version 1 or 2, optionally signed, and
// runs the real updater against the served repository. SetUp makes the sources and the publisher's
// key; a test then publishes, serves, sets the client's trusted keys and compares the installed
// folder with a source folder. The helpers that alter a repository are public because the refusal
// cases are lambdas outside the class that only get a reference to it. What a run sees is the
// repository on disk and ClientEnvironment, so both must be set up before RunUpdate.
class SignedRepositoryTest : public E2eTest {
 public:
  void SetUp() override {
    E2eTest::SetUp();
    m_install = Root() / "install" / "Demo App";
    // Both versions have the same file names but differ in every file, so comparing folder digests
    // tells which version is installed and would also show a mix of the two.
    WriteTextFile(Root() / "v1" / "readme.txt", "Demo 1\n");
    WriteTextFile(Root() / "v1" / "data" / "settings.ini", "[demo]\ncolour=blue\n");
    WriteTextFile(Root() / "v2" / "readme.txt", "Demo 2\n");
    WriteTextFile(Root() / "v2" / "data" / "settings.ini", "[demo]\ncolour=green\n");
    m_key = Root() / "keys" / "publisher.pem";
    m_publicKey = NewKey(m_key);
  }

  // KorvelPublish add, signed with the publisher's key unless told otherwise.
  void PublishVersion(const std::string& version, const fs::path& from, bool sign = true) {
    std::vector<std::string> argv = {BinaryPath("KorvelPublish").string(),
                                     "add",
                                     Repository().string(),
                                     "--app",
                                     "DemoApp",
                                     "--version",
                                     version,
                                     "--from",
                                     from.string()};
    if (sign) argv.insert(argv.end(), {"--sign", m_key.string()});
    TChildProcess publish(argv, {}, Logs(), "publish-" + version);
    ASSERT_EQ(publish.Wait(), 0) << publish.Err();
  }

  std::unique_ptr<TChildProcess> RunUpdate(const std::string& logName) {
    return Start(BinaryPath("KorvelUpdater"), {"DemoApp", "Internal-RC", m_install.string()},
                 logName);
  }

  fs::path Catalogue() const { return Repository() / "KorvelApps.xml"; }

  // The validity list of a published version.
  fs::path ValidityList(const std::string& version) const {
    for (const auto& entry : fs::recursive_directory_iterator(Repository())) {
      const std::string path = entry.path().generic_string();
      // The version is looked for in the whole path, not in the file name, because every list is
      // called ValidityCheck.xml.
      if (entry.path().filename() == "ValidityCheck.xml" &&
          path.find(version) != std::string::npos) {
        return entry.path();
      }
    }
    // ASSERT macros need a function returning void, so the failure is recorded here and the caller
    // goes on with an empty path.
    ADD_FAILURE() << "no validity list of " << version;
    return {};
  }

  // Replaces the catalogue's attribute value and signs the result with the private key at key.
  void RewriteCatalogue(const std::string& attribute, const std::string& value,
                        const fs::path& key) {
    std::string text = ReadTextFile(Catalogue());
    // The pattern takes the attribute with whatever value it has: for Serial and 3, Serial="2"
    // becomes Serial="3". The search below makes a missing attribute fail the test, as a
    // replacement without a match would silently leave the text unchanged.
    const std::regex pattern(attribute + "=\"[^\"]*\"");
    ASSERT_TRUE(std::regex_search(text, pattern)) << attribute << " missing in " << text;
    text = std::regex_replace(text, pattern, attribute + "=\"" + value + "\"");
    WriteTextFile(Catalogue(), text);
    // SignFile reads the file back from disk, so the new text has to be written first.
    SignFile(Catalogue(), key);
  }

  static void SignFile(const fs::path& file, const fs::path& key) {
    std::string signature;
    std::string error;
    ASSERT_TRUE(SignEd25519(key.string(), ReadTextFile(file), signature, error)) << error;
    // The suffix is added to the full name, giving KorvelApps.xml.sig; replacing the extension
    // would lose the .xml.
    WriteTextFile(fs::path(file.string() + ".sig"), signature + "\n");
  }

  // Changes the first occurrence only and leaves any signature as it was. Equal lengths keep the
  // file size, so a refusal cannot come from a size check and has to come from the content.
  static void ChangeOneByte(const fs::path& file, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string text = ReadTextFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " missing in " << file;
    text.replace(at, from.size(), to);
    WriteTextFile(file, text);
  }

  const fs::path& Key() const { return m_key; }

  static std::string Sha256Of(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << file;
    const TDigestResult digests = DigestDescriptor({fd, true});
    ::close(fd);
    return digests.Sha256;
  }

 protected:
  fs::path m_install;
  fs::path m_key;
  std::string m_publicKey;
};

struct TRefusalCase {
  const char* name;
  // Alters the repository after version 2 was published signed.
  std::function<void(SignedRepositoryTest&)> tamper;
  const char* refusedFile;
  const char* reason;
  // The trusted-keys setting; empty: the publisher's key.
  std::string trustedKeys;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of TRefusalCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TRefusalCase& c, std::ostream* out) { *out << c.name; }

class SignedRepositoryRefusalTest : public SignedRepositoryTest,
                                    public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(SignedRepositoryRefusalTest, IsRefusedWithItsReasonAndNothingIsInstalled) {
  const TRefusalCase& c = GetParam();
  PublishVersion("1.0.0.0", Root() / "v1");
  Serve();
  ClientEnvironment["KORVEL_TRUSTED_KEYS"] = m_publicKey;
  auto first = RunUpdate("first");
  // The first run has to succeed with the publisher's key in every case: it installs the version
  // that must survive, and it lets the client see a catalogue that the replay case can then fall
  // behind.
  ASSERT_EQ(first->Wait(), 0) << first->Err();
  ASSERT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));

  PublishVersion("2.0.0.0", Root() / "v2");
  // Tampering comes after the second publish, which would otherwise rewrite the catalogue, and
  // before the snapshot and the refused run.
  c.tamper(*this);
  if (!c.trustedKeys.empty()) ClientEnvironment["KORVEL_TRUSTED_KEYS"] = c.trustedKeys;
  const auto cacheBefore = FolderEntries(Root() / "shared-cache");

  auto refused = RunUpdate("refused");
  ASSERT_EQ(refused->Wait(), 1) << refused->Err();
  const std::string err = refused->Err();
  // The file, the server address and the reason must appear as one connected text, so the right
  // reason given for the wrong file fails too.
  EXPECT_NE(err.find(std::string(c.refusedFile) + " from the server " + BaseUrl() +
                     "updates/ was refused: " + c.reason),
            std::string::npos)
      << err;
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));
  // Refused before any package file was fetched.
  EXPECT_EQ(FolderEntries(Root() / "shared-cache"), cacheBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Tampering, SignedRepositoryRefusalTest,
    ::testing::Values(
        TRefusalCase{"CatalogueChangedAfterSigning",
                     [](SignedRepositoryTest& test) {
                       test.ChangeOneByte(test.Catalogue(), "Serial=\"2\"", "Serial=\"9\"");
                     },
                     "KorvelApps.xml", "signature does not match", ""},
        TRefusalCase{
            "CatalogueSignatureMissing",
            [](SignedRepositoryTest& test) { fs::remove(test.Catalogue().string() + ".sig"); },
            "KorvelApps.xml", "signature missing", ""},
        TRefusalCase{"SignedByAnUntrustedKey",
                     [](SignedRepositoryTest& test) {
                       const fs::path other = test.Key().parent_path() / "other.pem";
                       NewKey(other);
                       // Serial 3 is above the published 2, so the serial gives no ground for
                       // refusal and only the foreign key is left.
                       test.RewriteCatalogue("Serial", "3", other);
                     },
                     "KorvelApps.xml", "signature does not match", ""},
        TRefusalCase{
            "LowerSerialThanSeen",
            [](SignedRepositoryTest& test) { test.RewriteCatalogue("Serial", "0", test.Key()); },
            "KorvelApps.xml", "older than a catalogue already seen", ""},
        TRefusalCase{"Expired",
                     [](SignedRepositoryTest& test) {
                       // Signed with the trusted key and with the serial untouched, so only the
                       // date can be the cause. The message shows the same moment with a space for
                       // the T and UTC for the Z.
                       test.RewriteCatalogue("Expires", "2020-01-31T08:00:00Z", test.Key());
                     },
                     "KorvelApps.xml", "expired on 2020-01-31 08:00:00 UTC", ""},
        TRefusalCase{"ValidityListSignatureMissing",
                     [](SignedRepositoryTest& test) {
                       fs::remove(test.ValidityList("2.0.0.0").string() + ".sig");
                     },
                     "ValidityCheck.xml", "signature missing", ""},
        TRefusalCase{"ValidityListChangedAfterSigning",
                     [](SignedRepositoryTest& test) {
                       test.ChangeOneByte(test.ValidityList("2.0.0.0"), "Demo", "Xemo");
                     },
                     "ValidityCheck.xml",
                     "its size or SHA-256 differs from what the catalogue lists for this version",
                     ""},
        TRefusalCase{"NoUsableTrustedKey", [](SignedRepositoryTest&) {}, "KorvelApps.xml",
                     "none of the configured trusted keys is usable", "not-a-key, AAAA"}),
    [](const ::testing::TestParamInfo<TRefusalCase>& info) {
      // GoogleTest builds the test's name from this, so case names must be unique and free of
      // spaces and punctuation.
      return std::string(info.param.name);
    });

TEST_F(SignedRepositoryTest,
       ClientWithoutTrustedKeysUpdatesFromSignedAndUnsignedRepositoriesAndFetchesNoSignature) {
  PublishVersion("1.0.0.0", Root() / "v1", false);
  Serve();
  auto unsignedRun = RunUpdate("unsigned");
  ASSERT_EQ(unsignedRun->Wait(), 0) << unsignedRun->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));

  PublishVersion("2.0.0.0", Root() / "v2");
  auto signedRun = RunUpdate("signed");
  ASSERT_EQ(signedRun->Wait(), 0) << signedRun->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v2"));
  const std::string served = Repository().string();
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    // Skips what lies in the repository itself, where signing version 2 puts .sig files; one found
    // elsewhere under the root would have come from the client.
    if (entry.path().string().rfind(served, 0) == 0) continue;
    EXPECT_NE(entry.path().extension(), ".sig")
        << entry.path() << " was fetched without trusted keys";
  }
}

TEST_F(SignedRepositoryTest, AFileWhoseMD5MatchesButWhoseListedSHA256DoesNotIsRefused) {
  PublishVersion("1.0.0.0", Root() / "v1", false);
  const fs::path list = ValidityList("1.0.0.0");
  std::string text = ReadTextFile(list);
  const std::regex sha256("<SHA256>[0-9a-fA-F]{64}</SHA256>");
  ASSERT_TRUE(std::regex_search(text, sha256)) << text;
  // Every listed SHA-256 is wrong; the MD5 and sizes stay right.
  text = std::regex_replace(text, sha256, "<SHA256>" + std::string(64, 'a') + "</SHA256>");
  WriteTextFile(list, text);
  // The list as the catalogue pins it now, so that the client reads it and meets the entries.
  const std::string listed = ReadTextFile(Catalogue());
  // Matches the two attributes only side by side and in this order; the check below stops the test
  // if the catalogue is written differently.
  const std::regex pin("ListSHA256=\"[0-9a-f]{64}\" ListSize=\"[0-9]+\"");
  ASSERT_TRUE(std::regex_search(listed, pin)) << listed;
  // The digest and size are taken from the list on disk, so this must follow the rewriting of the
  // list. Nothing is signed again, as the version was published unsigned and no trusted keys are
  // set.
  WriteTextFile(Catalogue(),
                std::regex_replace(listed, pin,
                                   "ListSHA256=\"" + Sha256Of(list) + "\" ListSize=\"" +
                                       std::to_string(fs::file_size(list)) + "\""));
  Serve();

  auto run = RunUpdate("wrong-sha256");
  ASSERT_EQ(run->Wait(), 1) << run->Err();
  EXPECT_NE(run->Err().find("Unexpected hash value"), std::string::npos) << run->Err();
  EXPECT_TRUE(FolderDigests(m_install).empty());
}

}  // namespace
}  // namespace korvel::e2e
