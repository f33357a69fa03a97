// A repository that KorvelPublish did not write: the tool signs and verifies it, adds to it,
// and a client that trusts the key updates from it.
#include <gtest/gtest.h>

#include "common/Ed25519.h"
#include "e2e/E2eFixture.h"
#include "e2e/HandWrittenRepository.h"

namespace korvel::e2e {
namespace {

using test::WriteTextFile;

// Runs the publishing tool and the client as child processes on one repository and one install
// folder. Because both client runs share m_install, the second updates what the first installed
// instead of starting from an empty folder.
class ForeignRepositoryTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    m_install = Root() / "install" / "HoldoutTool";
  }

  // Waits for the tool to end. A failed ASSERT_EQ leaves only this helper, so a caller that must
  // not go on has to check HasFatalFailure() afterwards.
  void RunPublish(const std::vector<std::string>& arguments, const std::string& logName) {
    std::vector<std::string> argv = {BinaryPath("KorvelPublish").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    TChildProcess publish(argv, {}, Logs(), logName);
    ASSERT_EQ(publish.Wait(), 0) << logName << ": " << publish.Err() << publish.Out();
  }

  // Returns without waiting: the caller must call Wait() before it looks at the exit code or the
  // folder.
  std::unique_ptr<TChildProcess> RunUpdate(const std::string& logName) {
    return Start(BinaryPath("KorvelUpdater"), {"HoldoutTool", "Internal-RC", m_install.string()},
                 logName);
  }

  fs::path m_install;
};

TEST_F(ForeignRepositoryTest, IsSignedVerifiedAddedToAndUpdatedFromByAClientThatTrustsTheKey) {
  WriteTextFile(Root() / "v1" / "readme.txt", "Holdout 1\n");
  WriteTextFile(Root() / "v1" / "data" / "settings.ini", "[holdout]\nlevel=1\n");
  WriteTextFile(Root() / "v2" / "readme.txt", "Holdout 2\n");
  WriteTextFile(Root() / "v2" / "data" / "settings.ini", "[holdout]\nlevel=2\n");
  WriteHandWrittenVersion(Repository(), "HoldoutTool", "1.0.0.0", Root() / "v1");
  WriteTextFile(Repository() / "KorvelApps.xml", HandWrittenCatalogue("HoldoutTool", "1.0.0.0"));
  const fs::path key = Root() / "keys" / "publisher.pem";
  fs::create_directories(key.parent_path());
  std::string publicKey;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key(key.string(), publicKey, error)) << error;

  const std::string repository = Repository().string();
  // No key is given here, as nothing is signed yet: the hand-written files must pass on their own.
  RunPublish({"verify", repository}, "verify-unsigned");
  RunPublish({"sign", repository, "--key", key.string()}, "sign");
  RunPublish({"verify", repository, "--public-key", publicKey}, "verify-signed");
  ASSERT_FALSE(HasFatalFailure());

  Serve();
  ClientEnvironment["KORVEL_TRUSTED_KEYS"] = publicKey;
  auto first = RunUpdate("first");
  ASSERT_EQ(first->Wait(), 0) << first->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v1"));

  // Adding changes the catalogue, so the same key signs again; the client still trusts only that
  // one.
  RunPublish({"add", repository, "--app", "HoldoutTool", "--version", "2.0.0.0", "--from",
              (Root() / "v2").string(), "--sign", key.string()},
             "add");
  RunPublish({"verify", repository, "--public-key", publicKey}, "verify-added");
  ASSERT_FALSE(HasFatalFailure());
  auto second = RunUpdate("second");
  ASSERT_EQ(second->Wait(), 0) << second->Err();
  EXPECT_EQ(FolderDigests(m_install), FolderDigests(Root() / "v2"));
}

}  // namespace
}  // namespace korvel::e2e
