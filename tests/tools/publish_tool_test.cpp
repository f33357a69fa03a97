// The publishing tool as a publisher runs it: commands, output, exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/Ed25519.h"
#include "publish/TPublishRepository.h"
#include "support/PublishedRepository.h"
#include "support/TestEnvironment.h"
#include "tools/CatalogueTime.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Gives each test a Root() folder holding one small payload, v1/demo. Repo() and Key() only name
// paths under it and create nothing, so a test can check that a failed command left neither
// behind.
class PublishToolTest : public test::HermeticTest {
 protected:
  void SetUp() override { test::WriteTextFile(Root() / "v1/demo", "#!/bin/sh\necho one\n"); }

  std::string Repo() const { return (Root() / "repo").string(); }
  std::string Key() const { return (Root() / "publisher.pem").string(); }

  // Publishes the same v1 folder every time, as app Demo, so successive calls differ only in the
  // version and in the options. These go at the end of the command line, after the required
  // arguments.
  test::ToolRun Add(const std::string& version, const std::vector<std::string>& options = {}) const {
    std::vector<std::string> arguments{"add", Repo(), "--app", "Demo", "--version", version,
                                       "--from", (Root() / "v1").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return test::RunPublishTool(arguments);
  }

  // The catalogue's root element as the tool left it.
  pugi::xml_node CatalogueRoot() {
    // Reads the file afresh on each call, since the tool rewrites it between calls. Loading
    // replaces the document held by the fixture, so a node from an earlier call must not be used
    // after the next one.
    EXPECT_TRUE(m_catalogue.load_file((Repo() + "/KorvelApps.xml").c_str()));
    return m_catalogue.document_element();
  }

 private:
  // Owns the tree that the returned xml_node only points into; as a local of CatalogueRoot() it
  // would be gone before the caller read an attribute.
  pugi::xml_document m_catalogue;
};

TEST_F(PublishToolTest, KeygenPrintsThePublicKeyOfANewOwnerOnlyKeyFile) {
  const test::ToolRun run = test::RunPublishTool({"keygen", Key()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  ASSERT_FALSE(run.Out.empty());
  // The first newline is also the last character, so the output is exactly one line. The check for
  // empty output has to come first: with an empty string both sides would be npos and compare
  // equal.
  EXPECT_EQ(run.Out.find('\n'), run.Out.size() - 1) << run.Out;
  const std::string publicKey = run.Out.substr(0, run.Out.size() - 1);
  EXPECT_TRUE(IsEd25519PublicKey(publicKey)) << publicKey;
  struct stat info {};
  ASSERT_EQ(::stat(Key().c_str(), &info), 0);
  // The mask keeps the set-id and sticky bits as well as the permissions, so a stray special bit
  // fails the check too.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::string signature;
  std::string error;
  // Signing with the file and verifying with the printed text shows that the two halves belong to
  // the same key pair.
  ASSERT_TRUE(SignEd25519(Key(), "catalogue bytes", signature, error)) << error;
  EXPECT_TRUE(Ed25519Verify(publicKey, "catalogue bytes", signature));

  // Kept to show that a second keygen on the same path fails without touching the existing key,
  // and prints nothing on standard output that could be taken for a new public key.
  const std::string pem = test::ReadTextFile(Key());
  const test::ToolRun again = test::RunPublishTool({"keygen", Key()});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_EQ(again.Out, "");
  EXPECT_NE(again.Err.find("exists already"), std::string::npos) << again.Err;
  EXPECT_EQ(test::ReadTextFile(Key()), pem);
}

TEST_F(PublishToolTest, SignedPublicationVerifiesUntilOneByteOfTheCatalogueChanges) {
  const test::ToolRun keygen = test::RunPublishTool({"keygen", Key()});
  ASSERT_EQ(keygen.ExitCode, 0) << keygen.Err;
  const std::string publicKey = keygen.Out.substr(0, keygen.Out.find('\n'));
  const test::ToolRun added = Add("1.0", {"--sign", Key()});
  ASSERT_EQ(added.ExitCode, 0) << added.Err;
  const test::ToolRun verified = test::RunPublishTool({"verify", Repo(), "--public-key", publicKey});
  EXPECT_EQ(verified.ExitCode, 0) << verified.Out;

  std::string catalogue = test::ReadTextFile(Repo() + "/KorvelApps.xml");
  // find() gives the position of the '<', and "<AppName>" is 9 characters long, so +9 lands on the
  // D of Demo. Swapping one letter keeps the length and the XML well-formed, which leaves the
  // signature as the thing that fails.
  catalogue[catalogue.find("<AppName>Demo") + 9] = 'd';
  test::WriteTextFile(Repo() + "/KorvelApps.xml", catalogue);
  const test::ToolRun tampered = test::RunPublishTool({"verify", Repo(), "--public-key", publicKey});
  EXPECT_EQ(tampered.ExitCode, 1);
  EXPECT_EQ(tampered.Out, "KorvelApps.xml: signature does not match\n");
  // Without the key only the files are checked.
  EXPECT_EQ(test::RunPublishTool({"verify", Repo()}).ExitCode, 0);

  // Re-signing makes the publisher's edit the signed catalogue.
  const test::ToolRun resigned = test::RunPublishTool({"sign", Repo(), "--key", Key()});
  ASSERT_EQ(resigned.ExitCode, 0) << resigned.Err;
  EXPECT_EQ(test::RunPublishTool({"verify", Repo(), "--public-key", publicKey}).ExitCode, 0);
}

TEST_F(PublishToolTest, EveryCatalogueWriteRaisesTheSerialAndSetsTheExpiry) {
  // The rows build on each other in one repository, so their order matters: the serial counts 1,
  // 2, 3. The first row passes no option and so pins the default of 30 days.
  const struct {
    std::vector<std::string> options;
    const char* serial;
    int days;
  } adds[] = {{{}, "1", 30}, {{"--expires-in", "2"}, "2", 2}, {{"--expires-in", "400"}, "3", 400}};
  int version = 0;
  for (const auto& add : adds) {
    // The increment comes before the conversion, giving versions 1.0, 2.0 and 3.0, so no add
    // repeats a version already published.
    const test::ToolRun run = Add(std::to_string(++version) + ".0", add.options);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const pugi::xml_node root = CatalogueRoot();
    EXPECT_STREQ(root.attribute("Serial").value(), add.serial);
    const std::time_t expires = test::ParseCatalogueTime(root.attribute("Expires").value());
    // The tool took its time slightly before this line reads the clock, hence the tolerance of 60
    // seconds. For the second row the expected distance is 2 * 86400 = 172800 seconds.
    EXPECT_NEAR(static_cast<double>(expires), static_cast<double>(std::time(nullptr) + add.days * 86400L), 60.0)
        << root.attribute("Expires").value();
  }
}

TEST_F(PublishToolTest, UsageErrorsExitWithTwoAndChangeNothing) {
  // The key has to exist, so that the rows naming it fail for their misuse and not for a missing
  // file.
  ASSERT_EQ(test::RunPublishTool({"keygen", Key()}).ExitCode, 0);
  // Covers missing and surplus arguments, an option without its value, a missing required option,
  // day counts that are zero, negative or not a number, an unusable public key, and an option that
  // the command does not take.
  const std::vector<std::vector<std::string>> misuses = {
      {"keygen"},
      {"keygen", (Root() / "a.pem").string(), (Root() / "b.pem").string()},
      {"sign", Repo()},
      {"sign", Repo(), "--key"},
      {"sign", Repo(), "--key", Key(), "--expires-in", "0"},
      {"add", Repo(), "--app", "Demo", "--version", "1.0", "--from", (Root() / "v1").string(), "--expires-in", "ten"},
      {"add", Repo(), "--app", "Demo", "--version", "1.0", "--from", (Root() / "v1").string(), "--expires-in", "-3"},
      {"add", Repo(), "--app", "Demo", "--version", "1.0", "--from", (Root() / "v1").string(), "--sign"},
      {"verify", Repo(), "--public-key", "bm90IGEga2V5"},
      {"verify", Repo(), "--key", Key()},
  };
  for (const auto& arguments : misuses) {
    const test::ToolRun run = test::RunPublishTool(arguments);
    std::string shown;
    for (const auto& argument : arguments) shown += argument + " ";
    EXPECT_EQ(run.ExitCode, 2) << shown;
    EXPECT_NE(run.Err.find("usage:"), std::string::npos) << shown << run.Err;
  }
  // No row may have created the repository, although several are complete apart from one bad
  // option. The missing a.pem shows that the surplus argument was noticed before a key was
  // written.
  EXPECT_FALSE(fs::exists(Repo()));
  EXPECT_FALSE(fs::exists(Root() / "a.pem"));
}

// The end-to-end tests' repositories sign through this helper.
TEST_F(PublishToolTest, TestRepositoryPublishesSignedAndReSignsWithAnotherKey) {
  test::PublishedRepository published(Root() / "published");
  const std::string publicKey = published.CreateSigningKey();
  published.Publish("Demo", "1.0", {{"demo", "one"}});
  published.Publish("Demo", "2.0", {{"demo", "two"}}, {"--expires-in", "3"});
  const std::string repository = published.Repository().string();
  EXPECT_TRUE(TPublishRepository(repository).Verify(publicKey).empty());

  std::string otherKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "other.pem").string(), otherKey, error)) << error;
  published.Sign(Root() / "other.pem");
  // Verify() returns its findings, and an empty result means agreement. After signing again, the
  // first key no longer fits while the second one fits completely.
  EXPECT_EQ(TPublishRepository(repository).Verify(publicKey).size(), 3u);
  EXPECT_TRUE(TPublishRepository(repository).Verify(otherKey).empty());
  pugi::xml_document catalogue;
  ASSERT_TRUE(catalogue.load_file((repository + "/KorvelApps.xml").c_str()));
  // Two publications and one signing make three catalogue writes, so signing alone raises the
  // serial as well.
  EXPECT_STREQ(catalogue.document_element().attribute("Serial").value(), "3");
}

}  // namespace
}  // namespace korvel
