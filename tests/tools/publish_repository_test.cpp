/*
 * Publishes versions into a repository folder on disk and reads them back through the client's
 * readers, through raw XML and through verification. The fixture supplies the source files and the
 * requests; a test that needs signatures generates a key and sets a signer before it publishes or
 * signs. Tests of refusals keep the catalogue's text from before the call and compare it
 * afterwards. A flusher that records the state of the disk shows the order of publication:
 * staging, renaming, listing. Later tests cover repositories written by other tools, digests
 * pinned in the catalogue, repository names and timestamps.
 */
#include "publish/TPublishRepository.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "catalogue/SafePaths.h"
#include "catalogue/TCatalogueStamp.h"
#include "catalogue/TTimestamp.h"
#include "catalogue/TKorvelApplications.h"
#include "catalogue/TValidityCheck.h"
#include "common/Ed25519.h"
#include "engine/HashCalculator.h"
#include "publish/DigestingCopy.h"
#include "publish/SignatureCheck.h"
#include "support/TestEnvironment.h"
#include "tools/CatalogueTime.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Each test starts with a source folder of two files and a change log but no repository: Repo()
// names a folder that does not exist until a test or a publication creates it.
class PublishRepositoryTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    test::WriteTextFile(Root() / "v1/demo", "#!/bin/sh\necho one\n");
    // The validity list reports this mode as "755", so it is set here and not left to the umask.
    chmod((Root() / "v1/demo").c_str(), 0755);
    test::WriteTextFile(Root() / "v1/lib/data file.txt", "first");
    test::WriteTextFile(Root() / "changes.txt", "What is new");
  }

  // Fills in what the tests have in common and leaves icon and setup file to the test that wants
  // them. The folder is taken relative to Root() and not checked, so a test may name one that does
  // not exist.
  TPublishRequest Request(const std::string& version, const std::string& folder) const {
    TPublishRequest request;
    request.AppName = "Demo App";
    request.Version = version;
    request.FromFolder = (Root() / folder).string();
    request.Process = "demo";
    request.ChangesFile = (Root() / "changes.txt").string();
    return request;
  }

  std::string Repo() const { return (Root() / "repo").string(); }
};

TEST_F(PublishRepositoryTest, PublishedVersionReadsBackThroughTheClientsReaders) {
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << error;

  TKorvelApplications applications(true);
  ASSERT_TRUE(applications.LoadApplicationsData(Repo() + "/KorvelApps.xml"));
  ASSERT_EQ(applications.ApplicationCount(), 1);
  // The lookup ignores case: the application was published as "Demo App".
  TKorvelApplication* app = applications.GetApplicationByName("demo app");
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(app->VersionCount(), 1);
  EXPECT_EQ(app->ProcessList, std::vector<std::string>{"demo"});
  const TVersion* version = app->GetVersionByValue("1.0");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->ServerLocation, "Demo App/1.0/");
  // Changes is a path relative to the repository's root, not to the version's folder.
  EXPECT_TRUE(fs::is_regular_file(fs::path(Repo()) / version->Changes));

  TValidityCheck validity;
  ASSERT_TRUE(validity.LoadAppValidityData(Repo() + "/Demo App/1.0/ValidityCheck.xml"));
  EXPECT_EQ(validity.AppValid.AppName, "Demo App");
  ASSERT_EQ(validity.Count(), 2);
  EXPECT_TRUE(AllEntriesSafe(validity));
  // Entries are fetched by position, so the test also fixes their order: the file at the top of
  // the folder comes before the one in lib.
  const TValidityData* script = validity.Items(0);
  EXPECT_EQ(script->FileName, "demo");
  // A file at the top of the published folder has an empty install path; one in a subfolder has
  // that folder with a trailing slash, as "lib/" below.
  EXPECT_EQ(script->InstallPath, "");
  EXPECT_EQ(script->Mode, "755");
  const TValidityData* data = validity.Items(1);
  EXPECT_EQ(data->FileName, "data file.txt");
  EXPECT_EQ(data->InstallPath, "lib/");
  EXPECT_EQ(data->Size, "5");
  EXPECT_EQ(data->MD5, "8B04D5E3775D298E78455EFC5CA404D5");  // md5("first")
  // ServerPath carries its own trailing separator, so the file name can be appended directly.
  EXPECT_TRUE(fs::is_regular_file(fs::path(Repo()) / (data->ServerPath + data->FileName)));

  EXPECT_TRUE(TPublishRepository(Repo()).Verify().empty());
}

TEST_F(PublishRepositoryTest, EveryFileEntryListsTheSha256OfItsBytes) {
  test::WriteTextFile(Root() / "icon.png", "icon-bytes");
  test::WriteTextFile(Root() / "setup.run", "setup-bytes");
  TPublishRequest request = Request("1.0", "v1");
  request.IconFile = (Root() / "icon.png").string();
  request.SetupFile = (Root() / "setup.run").string();
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(request, error)) << error;

  // Keyed by file name, which works because the four names differ. Comparing the whole map at the
  // end catches a missing entry, an extra one and a wrong digest alike.
  std::map<std::string, std::string> listed;
  // Takes one file element from either document. An absent node or SHA256 reads as empty text in
  // pugixml, so it shows up as a failed comparison and not as a crash. An MD5 is 16 bytes, hence
  // 32 hex digits.
  auto collect = [&](pugi::xml_node file) {
    EXPECT_EQ(std::string(file.child("MD5").text().as_string()).size(), 32u);
    listed[file.attribute("Name").value()] = file.child("SHA256").text().as_string();
  };
  pugi::xml_document validity;
  ASSERT_TRUE(validity.load_file((Repo() + "/Demo App/1.0/ValidityCheck.xml").c_str()));
  for (pugi::xml_node file : validity.document_element().child("ValidityData").children("File"))
    collect(file);
  pugi::xml_document catalogue;
  ASSERT_TRUE(catalogue.load_file((Repo() + "/KorvelApps.xml").c_str()));
  // Icon and setup file belong to the catalogue's version entry, while the program's files are
  // listed in the validity list.
  const pugi::xml_node version = catalogue.select_node("//Version").node();
  collect(version.child("Icon").child("File"));
  collect(version.child("Setup").child("File"));
  const std::map<std::string, std::string> expected = {
      {"demo", "f5dd87fa1cf3d592ff0ba84641abfe39bacecaad5e003c74aa181ccb54c2cc9a"},
      {"data file.txt", "a7937b64b8caa58f03721bb6bacf5c78cb235febe0e70b1b84cd99541461a08e"},
      {"icon.png", "6cbd50037e50937c7aa9ad4a2de7770c8f5db9455c1be9e021bc236060dafa21"},
      {"setup.run", "7d68cadd976c543f8f6f0f3b9c19e5b048989698c94fd52466e8030047eaedad"}};
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(TPublishRepository(Repo()).Verify().empty());

  // A listed SHA-256 that does not match is a fault even where the MD5 still matches.
  std::string text = test::ReadTextFile(Repo() + "/Demo App/1.0/ValidityCheck.xml");
  // The digest starts with f, so writing 0 over its first digit changes the value and keeps the
  // length and the hex form.
  text.replace(text.find(expected.at("demo")), 1, "0");
  test::WriteTextFile(Repo() + "/Demo App/1.0/ValidityCheck.xml", text);
  // The changed list no longer has the digest the catalogue pins either.
  EXPECT_EQ(TPublishRepository(Repo()).Verify(),
            (std::vector<std::string>{
                "Demo App 1.0: Demo App/1.0/ValidityCheck.xml differs from the digest the "
                "catalogue lists",
                "Demo App 1.0: wrong digest Demo App/1.0/files/demo"}));
}

TEST_F(PublishRepositoryTest, SerialThatCannotGrowIsRefusedNotRestarted) {
  // Covers text that is not a plain unsigned number, the largest 64-bit value, which has no
  // successor, and a number one beyond the range.
  const char* serials[] = {
      "", "seven", "-1", " 5", "5x", "18446744073709551615", "18446744073709551616"};
  for (const char* serial : serials) {
    // Starts each case from an empty place, so that nothing left by the previous serial can decide
    // the result.
    fs::remove_all(Repo());
    test::WriteTextFile(
        Repo() + "/KorvelApps.xml",
        std::string("<?xml version=\"1.0\"?>\n<Applications Serial=\"") + serial + "\"/>\n");
    const std::string before = test::ReadTextFile(Repo() + "/KorvelApps.xml");
    std::string error;
    EXPECT_FALSE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << serial;
    EXPECT_NE(error.find("serial number"), std::string::npos) << serial << ": " << error;
    EXPECT_EQ(test::ReadTextFile(Repo() + "/KorvelApps.xml"), before) << serial;
    // The refusal must leave no version folder either, since the catalogue would not mention it.
    EXPECT_FALSE(fs::exists(Repo() + "/Demo App/1.0")) << serial;
  }
  fs::remove_all(Repo());
  // One below the largest value still has room: the publication succeeds and uses up the last
  // serial.
  test::WriteTextFile(Repo() + "/KorvelApps.xml",
                      "<Applications Serial=\"18446744073709551614\"/>");
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << error;
  pugi::xml_document catalogue;
  ASSERT_TRUE(catalogue.load_file((Repo() + "/KorvelApps.xml").c_str()));
  EXPECT_STREQ(catalogue.document_element().attribute("Serial").value(), "18446744073709551615");
}

TEST_F(PublishRepositoryTest, SecondVersionJoinsTheSameApplication) {
  test::WriteTextFile(Root() / "v2/demo", "#!/bin/sh\necho two\n");
  std::string error;
  TPublishRepository repository(Repo());
  ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
  ASSERT_TRUE(repository.AddVersion(Request("2.0", "v2"), error)) << error;

  TKorvelApplications applications(true);
  ASSERT_TRUE(applications.LoadApplicationsData(Repo() + "/KorvelApps.xml"));
  // The second publication has to find the existing entry by name; a second entry for the same
  // application would make this 2.
  ASSERT_EQ(applications.ApplicationCount(), 1);
  EXPECT_EQ(applications.Items(0)->LatestVersionFromXml(), "2.0");
}

TEST_F(PublishRepositoryTest, RefusedRequestsLeaveTheRepositoryUnchanged) {
  std::string error;
  TPublishRepository repository(Repo());
  ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
  const std::string catalogue = test::ReadTextFile(Repo() + "/KorvelApps.xml");

  struct Case {
    const char* what;
    TPublishRequest request;
    const char* message;
  };
  TPublishRequest existing = Request("1.0.0.0", "v1");
  TPublishRequest missingFolder = Request("3.0", "nowhere");
  // The version becomes a folder name below the application, so one with path parts would lead out
  // of that folder.
  TPublishRequest hostileVersion = Request("../3.0", "v1");
  TPublishRequest missingChanges = Request("3.0", "v1");
  missingChanges.ChangesFile = (Root() / "gone.txt").string();
  const Case cases[] = {
      {"existing version", existing, "already published"},
      {"missing folder", missingFolder, "does not exist"},
      {"hostile version", hostileVersion, "folder name"},
      {"missing change log", missingChanges, "Not a readable file"},
  };
  // One repository object serves all the rows, so a refused request must not spoil the object for
  // the next one either.
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(repository.AddVersion(c.request, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(test::ReadTextFile(Repo() + "/KorvelApps.xml"), catalogue) << c.what;
    EXPECT_FALSE(fs::exists(Repo() + "/Demo App/3.0")) << c.what;
  }
}

// Notes, at every flush, what a power loss at that moment would leave behind; fails the flush
// numbered failAt (1-based).
class RecordingFlusher : public TPublishFlusher {
 public:
  // With failAt 0 no flush fails, because the count compared with it is at least 1 by then.
  RecordingFlusher(std::string repo, int failAt = 0) : m_repo(std::move(repo)), m_failAt(failAt) {}
  // The state is noted before the real flush, and a false from Note skips that flush, just as if
  // the disk had refused it.
  bool FlushFileSystem(const std::string& folder) override {
    return Note("file system", folder) && TPublishFlusher::FlushFileSystem(folder);
  }
  bool FlushFolder(const std::string& folder) override {
    return Note("folder", folder) && TPublishFlusher::FlushFolder(folder);
  }

  // What the file system held when one flush was asked for, read from disk and not from the
  // publisher's own state.
  struct Flush {
    std::string Kind;
    std::string Folder;  // relative to the repository
    int FilesBelow;      // regular files below the flushed folder
    bool VersionInPlace;
    bool Listed;
    bool CatalogueSigned;  // by PublicKey
  };
  std::vector<Flush> Flushes;
  // Has to be set before publishing for CatalogueSigned to mean anything; while it is empty, the
  // field stays false.
  std::string PublicKey;

 private:
  // Records one flush and returns whether it may succeed. It looks for version 1.0 of Demo App by
  // name, so it suits tests that publish just that.
  bool Note(const std::string& kind, const std::string& folder) {
    int files = 0;
    // The iterator throws if the folder does not exist, so the publisher must flush folders that
    // are already there.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      files += entry.is_regular_file();
    // A path relative to itself comes out as ".", which is how a flush of the repository's root
    // appears in the record.
    std::string relative = fs::path(folder).lexically_relative(m_repo).generic_string();
    // The staging folder's full name is not fixed, so it is reduced to one word that the tests can
    // compare.
    if (relative.find(".staging-") != std::string::npos) relative = "staging";
    Flushes.push_back(
        {kind, relative, files, fs::exists(m_repo + "/Demo App/1.0"),
         test::ReadTextFile(m_repo + "/KorvelApps.xml").find("\"1.0\"") != std::string::npos,
         !PublicKey.empty() && SignatureProblem(m_repo + "/KorvelApps.xml", PublicKey).empty()});
    // The record was added just above, so its size is the number of this flush: with failAt 2 the
    // first passes and the second fails.
    return static_cast<int>(Flushes.size()) != m_failAt;
  }
  std::string m_repo;
  int m_failAt;
};

TEST_F(PublishRepositoryTest, VersionIsOnDiskBeforeItIsRenamedAndListed) {
  RecordingFlusher flusher(Repo());
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo(), &flusher).AddVersion(Request("1.0", "v1"), error))
      << error;
  // Three flushes are expected: the staged files, the application's folder after the rename, and
  // the root that holds the catalogue. The check must stop the test, as the entries are indexed
  // below.
  ASSERT_EQ(flusher.Flushes.size(), 3u);
  // Two files, the change log and the validity list, all staged and nothing pointing at them.
  const auto& staged = flusher.Flushes[0];
  EXPECT_EQ(staged.Kind + " " + staged.Folder, "file system staging");
  EXPECT_EQ(staged.FilesBelow, 4);
  EXPECT_FALSE(staged.VersionInPlace);
  EXPECT_FALSE(staged.Listed);
  // Renamed into place, its rename made durable, still not listed.
  const auto& renamed = flusher.Flushes[1];
  // A rename changes the parent folder's entries, so it is the application's folder that is
  // flushed and not the version's.
  EXPECT_EQ(renamed.Kind + " " + renamed.Folder, "folder Demo App");
  EXPECT_TRUE(renamed.VersionInPlace);
  EXPECT_FALSE(renamed.Listed);
  const auto& listed = flusher.Flushes[2];
  // The catalogue lies in the root. If it were flushed before the rename was durable, a power loss
  // could leave it listing a version that is not there.
  EXPECT_EQ(listed.Kind + " " + listed.Folder, "folder .");
  EXPECT_TRUE(listed.Listed);
}

TEST_F(PublishRepositoryTest, FailedFlushLeavesTheVersionUnlisted) {
  // The third flush is left out: by then the catalogue already lists the version, as the test
  // above shows.
  for (int failAt : {1, 2}) {
    RecordingFlusher flusher(Repo(), failAt);
    std::string error;
    EXPECT_FALSE(TPublishRepository(Repo(), &flusher).AddVersion(Request("1.0", "v1"), error))
        << failAt;
    EXPECT_NE(error.find("to disk"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Repo() + "/KorvelApps.xml")) << failAt;
    // Neither the version nor its staging copy stays behind.
    EXPECT_TRUE(fs::is_empty(Repo() + "/Demo App")) << failAt;
  }
}

TEST_F(PublishRepositoryTest, SignaturesAreOnDiskBeforeThePublicationEnds) {
  RecordingFlusher flusher(Repo());
  std::string error;
  // The public key goes straight into the flusher, before anything is published, because every
  // note checks the catalogue's signature against it.
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), flusher.PublicKey, error)) << error;
  TPublishRepository repository(Repo(), &flusher);
  repository.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
  ASSERT_EQ(flusher.Flushes.size(), 3u);
  // The validity list's signature is staged with the version.
  EXPECT_EQ(flusher.Flushes[0].FilesBelow, 5);
  EXPECT_TRUE(fs::is_regular_file(Repo() + "/Demo App/1.0/ValidityCheck.xml.sig"));
  // At the second flush the catalogue has no valid signature yet. At the third both are in place,
  // so that one flush of the root covers the pair.
  EXPECT_FALSE(flusher.Flushes[1].CatalogueSigned);
  EXPECT_TRUE(flusher.Flushes[2].Listed);
  EXPECT_TRUE(flusher.Flushes[2].CatalogueSigned);
}

TEST_F(PublishRepositoryTest, VerifyWithTheKeyNamesEverySignatureThatDoesNotHold) {
  std::string publicKey;
  std::string otherKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "other.pem").string(), otherKey, error)) << error;
  // Both names are relative because they also appear in the expected messages; the repository
  // paths in this test end in a slash, so they can be joined directly.
  const std::string catalogue = "KorvelApps.xml";
  const std::string list = "Demo App/1.0/ValidityCheck.xml";
  // Replaces the first `from` in the repository's file with `to`.
  auto edit = [](const std::string& path, const std::string& from, const std::string& to) {
    std::string text = test::ReadTextFile(path);
    // Without a match, replace would get npos as its position and throw. The assertion reports the
    // missing text and leaves just this lambda, with the file unchanged.
    ASSERT_NE(text.find(from), std::string::npos) << path;
    text.replace(text.find(from), from.size(), to);
    test::WriteTextFile(path, text);
  };
  // Each row damages a freshly signed repository and gives the exact list of problems expected, in
  // order. The key is the one used for verifying; signing uses key.pem in every row.
  const struct {
    const char* what;
    std::function<void(const std::string& repo)> tamper;
    std::string key;
    std::vector<std::string> problems;
  } cases[] = {
      {"untouched", [](const std::string&) {}, publicKey, {}},
      {"catalogue changed by one byte",
       [&](const std::string& repo) {
         // One letter changes and the length stays the same. No other file pins the catalogue
         // here, so the signature alone reveals it.
         edit(repo + catalogue, "<Availability>True", "<Availability>true");
       },
       publicKey,
       {catalogue + ": signature does not match"}},
      {"validity list changed by one byte",
       [&](const std::string& repo) {
         // A changed list is reported twice, since two independent records cover it: its own
         // signature and the digest in the signed catalogue.
         edit(repo + list, "<AppName>Demo App", "<AppName>Demo Apq");
       },
       publicKey,
       {list + ": signature does not match",
        "Demo App 1.0: " + list + " differs from the digest the catalogue lists"}},
      {"validity list signature missing",
       [&](const std::string& repo) { fs::remove(repo + list + ".sig"); },
       publicKey,
       {list + ": signature missing"}},
      {"catalogue signature damaged",
       [&](const std::string& repo) {
         // A file whose content is no signature gets a different message from a signature that was
         // read but does not match.
         test::WriteTextFile(repo + catalogue + ".sig", "c2lnbmF0dXJl\n");
       },
       publicKey,
       {catalogue + ": signature file holds no signature"}},
      {"signed by another key",
       [](const std::string&) {},
       otherKey,
       {catalogue + ": signature does not match", list + ": signature does not match"}},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Every row gets its own folder, repo1, repo2 and so on, so damage done in one row cannot show
    // up in the next.
    const std::string repo = (Root() / ("repo" + std::to_string(++index))).string() + "/";
    TPublishRepository repository(repo);
    repository.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
    ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
    c.tamper(repo);
    // Verification runs on a new object without a signer: it needs the public key alone.
    EXPECT_EQ(TPublishRepository(repo).Verify(c.key), c.problems) << c.what;
  }
}

TEST_F(PublishRepositoryTest, SignedRepositoryIsOnlyAddedToWithAWorkingKey) {
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  TPublishRepository signing(Repo());
  signing.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  ASSERT_TRUE(signing.AddVersion(Request("1.0", "v1"), error)) << error;
  const std::string catalogue = test::ReadTextFile(Repo() + "/KorvelApps.xml");

  // The file exists and can be read but holds the public key's text, so the attempt fails on the
  // content and not on a missing file.
  test::WriteTextFile(Root() / "not-a-key.pem", publicKey + "\n");
  // Has no signer at all. Letting it add would rewrite the catalogue and leave a signature that no
  // longer matches.
  TPublishRepository unsignedAdd(Repo());
  TPublishRepository wrongKey(Repo());
  wrongKey.SetSigner(TRepositorySigner((Root() / "not-a-key.pem").string()));
  const std::pair<TPublishRepository*, const char*> attempts[] = {{&unsignedAdd, "--sign"},
                                                                  {&wrongKey, "not-a-key.pem"}};
  for (const auto& [repository, message] : attempts) {
    error.clear();
    EXPECT_FALSE(repository->AddVersion(Request("2.0", "v1"), error)) << message;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(test::ReadTextFile(Repo() + "/KorvelApps.xml"), catalogue) << message;
    EXPECT_FALSE(fs::exists(Repo() + "/Demo App/2.0")) << message;
  }
  // Both refusals left the signed state whole: the catalogue, the list and their signatures still
  // hold.
  EXPECT_TRUE(TPublishRepository(Repo()).Verify(publicKey).empty());
}

TEST_F(PublishRepositoryTest, SignTurnsAnUnsignedRepositoryIntoASignedOne) {
  test::WriteTextFile(Root() / "v2/demo", "#!/bin/sh\necho two\n");
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  TPublishRepository repository(Repo());
  ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
  ASSERT_TRUE(repository.AddVersion(Request("2.0", "v2"), error)) << error;
  // With a key, an unsigned repository is reported file by file: the catalogue first, then the
  // lists in the order of their versions.
  EXPECT_EQ(TPublishRepository(Repo()).Verify(publicKey),
            (std::vector<std::string>{"KorvelApps.xml: signature missing",
                                      "Demo App/1.0/ValidityCheck.xml: signature missing",
                                      "Demo App/2.0/ValidityCheck.xml: signature missing"}));

  // A key file that does not exist must stop signing before the first list gets a signature;
  // otherwise the repository would be left half signed.
  TPublishRepository failing(Repo());
  failing.SetSigner(TRepositorySigner((Root() / "missing.pem").string()));
  EXPECT_FALSE(failing.Sign(error));
  EXPECT_NE(error.find("missing.pem"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(Repo() + "/Demo App/1.0/ValidityCheck.xml.sig"));

  // Kept to show that signing leaves the list's bytes alone, even though it rewrites the
  // catalogue.
  const std::string list = test::ReadTextFile(Repo() + "/Demo App/1.0/ValidityCheck.xml");
  TPublishRepository signing(Repo());
  signing.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  signing.SetExpiresInDays(5);
  ASSERT_TRUE(signing.Sign(error)) << error;
  EXPECT_TRUE(TPublishRepository(Repo()).Verify(publicKey).empty());
  // Lists are signed as they are; the catalogue moves on.
  EXPECT_EQ(test::ReadTextFile(Repo() + "/Demo App/1.0/ValidityCheck.xml"), list);
  pugi::xml_document catalogue;
  ASSERT_TRUE(catalogue.load_file((Repo() + "/KorvelApps.xml").c_str()));
  // The two publications used serials 1 and 2; signing rewrites the catalogue and so takes the
  // next one, 3.
  EXPECT_STREQ(catalogue.document_element().attribute("Serial").value(), "3");
  // The expiry counts from the moment of signing: 5 * 86400 is 432000 seconds ahead. The tolerance
  // of 60 seconds allows for the time between signing and this check.
  EXPECT_NEAR(static_cast<double>(test::ParseCatalogueTime(
                  catalogue.document_element().attribute("Expires").value())),
              static_cast<double>(std::time(nullptr) + 5 * 86400), 60.0);
}

// A repository as other tools write it: application "A", version 1.0 at location, one file whose
// entry uses backslashes, and the validity list only when listPresent.
void WriteForeignRepository(const fs::path& repo, const std::string& location, bool listPresent) {
  // The element names differ from the tool's own: V stands where it writes Version, and Entry
  // below where it writes File. There is no serial, expiry or pinned digest, so anything that
  // needs one meets its absence here.
  test::WriteTextFile(
      repo / "KorvelApps.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Catalogue>\n  <Item>\n    <AppName>A</AppName>\n    <Versions>\n"
      "      <V value=\"1.0\">\n        <ServerLocation>" +
          location + "</ServerLocation>\n      </V>\n    </Versions>\n  </Item>\n</Catalogue>\n");
  // Has to be written before the list, which takes its MD5 from this file; its four bytes are the
  // Size given there.
  test::WriteTextFile(repo / "A/1.0/files/tool.txt", "tool");
  if (!listPresent) return;
  // The entry has an MD5 but no SHA256, so such a list must be accepted without one.
  test::WriteTextFile(repo / "A/1.0/ValidityCheck.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<List><ValidityData>\n"
                      "  <Entry Name=\"tool.txt\"><ServerPath>A\\1.0\\files\\</ServerPath>"
                      "<InstallPath></InstallPath><MD5>" +
                          GetFileMD5((repo / "A/1.0/files/tool.txt").string()) +
                          "</MD5><Size>4</Size></Entry>\n</ValidityData></List>\n");
}

TEST_F(PublishRepositoryTest, ForeignRepositorySignsAndVerifiesWhicheverWayItsLocationsAreWritten) {
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  // Messages and files use this form with forward slashes, whichever way the location is written.
  const std::string list = "A/1.0/ValidityCheck.xml";
  int index = 0;
  // Four spellings, each with and without the list, make eight repositories, each in a numbered
  // folder of its own.
  for (const char* location : {"A\\1.0", "A\\1.0\\", "A/1.0", "A/1.0/"}) {
    for (bool listPresent : {true, false}) {
      const std::string what =
          std::string(location) + (listPresent ? " with" : " without") + " its list";
      const fs::path repo = Root() / ("foreign" + std::to_string(++index));
      WriteForeignRepository(repo, location, listPresent);
      const std::string catalogue = test::ReadTextFile(repo / "KorvelApps.xml");
      TPublishRepository signing(repo.string());
      signing.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
      error.clear();
      if (listPresent) {
        // The catalogue does not yet pin the list, and verification without a key accepts that.
        EXPECT_TRUE(TPublishRepository(repo.string()).Verify().empty()) << what;
        ASSERT_TRUE(signing.Sign(error)) << what << ": " << error;
        // Signing has now added the pin, so this also checks that digest and signatures agree.
        EXPECT_EQ(TPublishRepository(repo.string()).Verify(publicKey), std::vector<std::string>{})
            << what;
        EXPECT_TRUE(fs::is_regular_file(repo / (list + ".sig"))) << what;
        // The location is the publisher's, not the tool's to rewrite.
        TKorvelApplications applications(true);
        ASSERT_TRUE(applications.LoadApplicationsData((repo / "KorvelApps.xml").string())) << what;
        EXPECT_EQ(applications.Items(0)->Items(0)->ServerLocation, location) << what;
      } else {
        EXPECT_EQ(TPublishRepository(repo.string()).Verify(),
                  std::vector<std::string>{"A 1.0: cannot read " + list})
            << what;
        // A version whose list cannot be read must stop the signing as a whole: the catalogue
        // keeps its text and gets no signature.
        EXPECT_FALSE(signing.Sign(error)) << what;
        EXPECT_NE(error.find(list), std::string::npos) << what << ": " << error;
        EXPECT_EQ(test::ReadTextFile(repo / "KorvelApps.xml"), catalogue) << what;
        EXPECT_FALSE(fs::exists(repo / "KorvelApps.xml.sig")) << what;
      }
    }
  }
}

TEST_F(PublishRepositoryTest, LocationThatLeavesTheRepositoryIsNeitherSignedNorVerified) {
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  // A list beside the repository that the location reaches for.
  WriteForeignRepository(Root() / "elsewhere", "A\\1.0", true);
  // Seen from repo, the location climbs one level and comes down in elsewhere, where a proper list
  // exists. The refusal can therefore not be put down to a missing file.
  WriteForeignRepository(Root() / "repo", "..\\elsewhere\\A\\1.0", false);
  const std::vector<std::string> expected = {
      "A 1.0: unsafe server location \"..\\elsewhere\\A\\1.0\""};
  // Verifying and signing give the same message for the location, so one expected text serves
  // both.
  EXPECT_EQ(TPublishRepository(Repo()).Verify(), expected);
  TPublishRepository signing(Repo());
  signing.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  EXPECT_FALSE(signing.Sign(error));
  EXPECT_EQ(error, expected[0]);
  // Signing must not have written beside the list outside the repository.
  EXPECT_FALSE(fs::exists(Root() / "elsewhere/A/1.0/ValidityCheck.xml.sig"));
}

TEST_F(PublishRepositoryTest, AddKeepsTheEntriesOtherToolsWrote) {
  // Holds what a careless rewrite would lose: a comment, a CDATA section, an element with a single
  // blank and backslashes in paths. The text is searched for unchanged, so the indentation of its
  // inner lines counts too.
  const std::string foreignApplication =
      "<Item>\n"
      "    <!-- kept by hand -->\n"
      "    <AppName>A</AppName>\n"
      "    <Description><![CDATA[Tools & <more>]]></Description>\n"
      "    <Registry> </Registry>\n"
      "    <Versions>\n"
      "      <V value=\"1.0\">\n"
      "        <ServerLocation>A\\1.0</ServerLocation>\n"
      "        <Changes>A\\1.0\\changes.txt</Changes>\n"
      "      </V>\n"
      "    </Versions>\n"
      "  </Item>";
  // Sets up the files and the list first; the catalogue it writes is replaced below by one with
  // the richer entry, and the change log is added because that entry refers to it.
  WriteForeignRepository(Repo(), "A\\1.0", true);
  test::WriteTextFile(Repo() + "/A/1.0/changes.txt", "notes");
  test::WriteTextFile(Repo() + "/KorvelApps.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- written elsewhere -->\n"
                      "<Catalogue>\n  " +
                          foreignApplication + "\n</Catalogue>\n");
  std::string error;
  // Publishes the same version number as the foreign entry, but under another application, so the
  // two must not be taken for duplicates.
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << error;

  const std::string written = test::ReadTextFile(Repo() + "/KorvelApps.xml");
  EXPECT_NE(written.find("<!-- written elsewhere -->"), std::string::npos) << written;
  EXPECT_NE(written.find(foreignApplication), std::string::npos) << written;
  TKorvelApplications applications(true);
  ASSERT_TRUE(applications.LoadApplicationsData(Repo() + "/KorvelApps.xml"));
  ASSERT_EQ(applications.ApplicationCount(), 2);
  const TKorvelApplication* foreign = applications.GetApplicationByName("A");
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(foreign->Description, "Tools & <more>");
  // A pugixml load with default flags drops text made of blanks alone, so this value is easily
  // lost when reading or rewriting.
  EXPECT_EQ(foreign->RegistrySetup, " ");
  EXPECT_EQ(TPublishRepository(Repo()).Verify(), std::vector<std::string>{});
}

TEST_F(PublishRepositoryTest, EveryRewriteOfTheCatalogueFallsInALaterSecond) {
  test::WriteTextFile(Root() / "v2/demo", "#!/bin/sh\necho two\n");
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  TPublishRepository repository(Repo());
  repository.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  // Drops the part below a second, so two writes within the same second compare equal and fail the
  // check further down.
  auto secondOf = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim.tv_sec;
  };
  std::vector<std::time_t> catalogue;
  std::vector<std::time_t> signature;
  // Back to back, as fast as a script runs them: well within one second.
  for (int step = 0; step < 3; ++step) {
    // Takes the three ways of rewriting a signed catalogue in turn: a first version, a second one,
    // and signing without adding anything.
    ASSERT_TRUE(step == 0   ? repository.AddVersion(Request("1.0", "v1"), error)
                : step == 1 ? repository.AddVersion(Request("2.0", "v2"), error)
                            : repository.Sign(error))
        << error;
    catalogue.push_back(secondOf(Repo() + "/KorvelApps.xml"));
    signature.push_back(secondOf(Repo() + "/KorvelApps.xml.sig"));
  }
  // The comparison is strict for both files: a signature that kept its old second beside a newer
  // catalogue would fail as well.
  for (std::size_t i = 1; i < catalogue.size(); ++i) {
    EXPECT_GT(catalogue[i], catalogue[i - 1]) << i;
    EXPECT_GT(signature[i], signature[i - 1]) << i;
  }
  EXPECT_TRUE(TPublishRepository(Repo()).Verify(publicKey).empty());
}

// The catalogue pins each version's validity list, so that no other list, however validly
// signed, can answer for it; add writes the pin, sign writes it for lists it did not write.
TEST_F(PublishRepositoryTest, EveryVersionPinsItsValidityListByDigestAndSize) {
  // Computes the list's digests afresh from disk and compares them with what the catalogue says
  // about version 1.0. A missing application or version gives false, and the size test rules out a
  // match between two empty values.
  auto pinnedIn = [](const std::string& repo, const std::string& app, const std::string& listPath) {
    TKorvelApplications applications(true);
    EXPECT_TRUE(applications.LoadApplicationsData(repo + "/KorvelApps.xml"));
    const TKorvelApplication* application = applications.GetApplicationByName(app);
    const TVersion* version = application ? application->GetVersionByValue("1.0") : nullptr;
    TFileDigests digests;
    std::string error;
    EXPECT_TRUE(ReadDigests(repo + "/" + listPath, digests, error)) << error;
    return version != nullptr && version->ListSHA256 == digests.SHA256 &&
           version->ListSize == std::to_string(digests.Size) && digests.Size > 0;
  };
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << error;
  EXPECT_TRUE(pinnedIn(Repo(), "Demo App", "Demo App/1.0/ValidityCheck.xml"));
  EXPECT_TRUE(TPublishRepository(Repo()).Verify().empty());

  {
    // The change log is pinned the same way (sha256 of "What is new").
    TKorvelApplications applications(true);
    ASSERT_TRUE(applications.LoadApplicationsData(Repo() + "/KorvelApps.xml"));
    const TVersion* version = applications.Items(0)->GetVersionByValue("1.0");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->ChangesSHA256,
              "9dca237583dcb96ddd5cf961a1c3a3ed8cdb7574e64d06beb0e7b9c25abf1041");
    // "What is new" has 11 characters.
    EXPECT_EQ(version->ChangesSize, "11");
  }

  const std::string list = Repo() + "/Demo App/1.0/ValidityCheck.xml";
  // A trailing XML comment leaves every entry in the list as it was, so the pinned digest is what
  // notices the change.
  test::WriteTextFile(list, test::ReadTextFile(list) + "<!-- -->");
  // The new text has the same 11 bytes as the old one, so the size still agrees and the digest has
  // to tell them apart.
  test::WriteTextFile(Repo() + "/Demo App/1.0/extras/changes.txt", "What is old");
  EXPECT_EQ(TPublishRepository(Repo()).Verify(),
            (std::vector<std::string>{
                "Demo App 1.0: Demo App/1.0/extras/changes.txt differs from the digest the "
                "catalogue lists",
                "Demo App 1.0: Demo App/1.0/ValidityCheck.xml differs from the digest the "
                "catalogue lists"}));

  const fs::path foreign = Root() / "foreign";
  // This catalogue comes without any pin, so the pin checked below can only have been written by
  // signing.
  WriteForeignRepository(foreign, "A\\1.0", true);
  std::string publicKey;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  TPublishRepository signing(foreign.string());
  signing.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  ASSERT_TRUE(signing.Sign(error)) << error;
  EXPECT_TRUE(pinnedIn(foreign.string(), "A", "A/1.0/ValidityCheck.xml"));
  EXPECT_TRUE(TPublishRepository(foreign.string()).Verify(publicKey).empty());
}

TEST_F(PublishRepositoryTest, ARepositoryIsNamedInsideItsSignedCatalogueOnceAndForGood) {
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  TPublishRepository signing(Repo());
  signing.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  // Naming works before any version exists and creates the catalogue itself.
  ASSERT_TRUE(signing.NameRepository("release", error)) << error;
  ASSERT_TRUE(signing.AddVersion(Request("1.0", "v1"), error)) << error;
  EXPECT_TRUE(TPublishRepository(Repo()).Verify(publicKey).empty());
  TCatalogueStamp stamp;
  ASSERT_TRUE(stamp.ReadFrom(test::ReadTextFile(Repo() + "/KorvelApps.xml")));
  EXPECT_EQ(stamp.Repository, "release");
  // Naming took serial 1 and the publication 2.
  EXPECT_EQ(stamp.Serial, 2u);

  // The same name again changes nothing; another name, or naming without the key, is refused.
  ASSERT_TRUE(signing.NameRepository("release", error)) << error;
  const std::string catalogue = test::ReadTextFile(Repo() + "/KorvelApps.xml");
  // The key is right in the first and third rows, so those refusals come from the name alone; in
  // the second the name is right and the signer is missing.
  const struct {
    const char* name;
    bool withKey;
    const char* problem;
  } refusals[] = {{"staging", true, "named \"release\" already"},
                  {"release", false, "The repository is signed"},
                  {" release", true, "one line without surrounding blanks"}};
  for (const auto& c : refusals) {
    TPublishRepository repository(Repo());
    if (c.withKey) repository.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
    error.clear();
    EXPECT_FALSE(repository.NameRepository(c.name, error)) << c.name;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    // A refused naming must not use up a serial either: the catalogue stays the same to the last
    // byte.
    EXPECT_EQ(test::ReadTextFile(Repo() + "/KorvelApps.xml"), catalogue);
  }
}

// The timestamp names the catalogue served now; publishing renews it along with the catalogue.
TEST_F(PublishRepositoryTest, TheTimestampNamesTheCurrentCatalogueAndAddRenewsIt) {
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "key.pem").string(), publicKey, error)) << error;
  TPublishRepository repository(Repo());
  // Neither a signer nor a catalogue is there yet, so there is nothing to name and nothing to sign
  // with.
  EXPECT_FALSE(repository.WriteTimestamp(24, error));
  repository.SetSigner(TRepositorySigner((Root() / "key.pem").string()));
  ASSERT_TRUE(repository.AddVersion(Request("1.0", "v1"), error)) << error;
  EXPECT_FALSE(fs::exists(Repo() + "/KorvelTimestamp.xml")) << "written only when asked for";
  // Compares the timestamp with the catalogue as it is on disk now, so one left over from before a
  // rewrite fails on serial and digest. The timestamp's own serial is counted apart from the
  // catalogue's, which is why it is passed in.
  auto namesCatalogue = [&](std::uint64_t serial, int hours) {
    TTimestamp timestamp;
    EXPECT_TRUE(timestamp.ReadFrom(test::ReadTextFile(Repo() + "/KorvelTimestamp.xml")));
    EXPECT_TRUE(SignatureProblem(Repo() + "/KorvelTimestamp.xml", publicKey).empty());
    TCatalogueStamp stamp;
    EXPECT_TRUE(stamp.ReadFrom(test::ReadTextFile(Repo() + "/KorvelApps.xml")));
    TFileDigests digests;
    EXPECT_TRUE(ReadDigests(Repo() + "/KorvelApps.xml", digests, error)) << error;
    EXPECT_EQ(timestamp.Serial, serial);
    EXPECT_EQ(timestamp.CatalogueSerial, stamp.Serial);
    EXPECT_EQ(timestamp.CatalogueSHA256, digests.SHA256);
    EXPECT_EQ(timestamp.CatalogueSize, digests.Size);
    EXPECT_NEAR(static_cast<double>(timestamp.Expires),
                static_cast<double>(std::time(nullptr) + hours * 3600), 60.0);
  };
  ASSERT_TRUE(repository.WriteTimestamp(3, error)) << error;
  // First timestamp, with the three hours asked for: 3 * 3600 is 10800 seconds.
  namesCatalogue(1, 3);
  test::WriteTextFile(Root() / "v2/demo", "#!/bin/sh\necho two\n");
  ASSERT_TRUE(repository.AddVersion(Request("2.0", "v2"), error)) << error;
  // Publishing renewed the timestamp by itself. Its serial went up to 2, and its life is 24 hours:
  // the three hours given by hand do not carry over.
  namesCatalogue(2, 24);
}

TEST_F(PublishRepositoryTest, VerifyReportsCorruptedAndMissingFiles) {
  std::string error;
  ASSERT_TRUE(TPublishRepository(Repo()).AddVersion(Request("1.0", "v1"), error)) << error;
  // "FIRST" is as long as "first", so the size still matches and the digest is what differs.
  test::WriteTextFile(Repo() + "/Demo App/1.0/files/lib/data file.txt", "FIRST");
  fs::remove(Repo() + "/Demo App/1.0/files/demo");

  // Both problems are reported, since checking goes on after the first one. They come in the order
  // of the list's entries, not in the order the damage was done.
  const std::vector<std::string> problems = TPublishRepository(Repo()).Verify();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("missing Demo App/1.0/files/demo"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("wrong digest Demo App/1.0/files/lib/data file.txt"),
            std::string::npos)
      << problems[1];
}

TEST_F(PublishRepositoryTest, VerifyOfAMissingRepositorySaysSo) {
  // Nothing has created the repository here; the result must be one problem that names the
  // catalogue, not an empty list that would read as success.
  const std::vector<std::string> problems = TPublishRepository(Repo()).Verify();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("KorvelApps.xml"), std::string::npos);
}

}  // namespace
}  // namespace korvel
