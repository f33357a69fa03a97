// The validation worker with trusted keys: the list it downloads must be signed before any
// file is compared with it.
#include "engine/TValidationTask.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/Ed25519.h"
#include "transfer/TValidationReport.h"
#include "transfer/TaskMessages.h"
#include "worker_chain_fixture.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TListedFile;

class SignedValidityListTest : public test::WorkerChainTest {
 protected:
  void SetUp() override {
    WorkerChainTest::SetUp();
    m_root = (Root() / "app").string() + "/";
    m_list = (Root() / "userdata" / "ValidityCheck.xml").string();
    fs::create_directories(m_root);
    fs::create_directories(Root() / "userdata");
    std::string publicKey;
    std::string error;
    ASSERT_TRUE(GenerateEd25519Key(Key(), publicKey, error)) << error;
    SetVariable("KORVEL_TRUSTED_KEYS", publicKey);
    m_files = {{"", "a.txt", "alpha"}, {"sub/", "b.txt", "beta"}};
    for (const auto& file : m_files) test::PutInstalled(m_root, file);
  }

  std::string Key() const { return (Root() / "publisher.pem").string(); }

  std::string Signature(const std::string& text) const {
    std::string signature;
    std::string error;
    EXPECT_TRUE(SignEd25519(Key(), text, signature, error)) << error;
    return signature + "\n";
  }

  TValidationReport* Validate() { return WorkerChainTest::Validate(m_root, m_list); }

  std::string m_root;
  std::string m_list;
  std::vector<TListedFile> m_files;
};

TEST_F(SignedValidityListTest, OnlyASignedListIsComparedAndARefusedOneIsNotKept) {
  const std::string list = test::ValidityListXml(m_files);
  std::string otherVersion = list;
  otherVersion.replace(otherVersion.find("<Version>2.0<"), 13, "<Version>1.0<");
  struct TCase {
    const char* name;
    std::string signature;  // empty: the server has none
    std::int32_t code;
    std::string served;  // empty: list
  };
  const TCase cases[] = {
      {"signed", Signature(list), 1, ""},
      {"no signature", "", -3, ""},
      {"signature of other bytes", Signature(list + " "), -3, ""},
      {"not a signature", "c2lnbmF0dXJl\n", -3, ""},
      // A genuine list, but of another version than the one validated.
      {"signed list of another version", Signature(otherVersion), -3, otherVersion},
  };
  for (const auto& c : cases) {
    Serve("v2/ValidityCheck.xml", c.served.empty() ? list : c.served);
    if (c.signature.empty()) {
      Answer("v2/ValidityCheck.xml.sig", 404);
    } else {
      Answer("v2/ValidityCheck.xml.sig", 0);
      Serve("v2/ValidityCheck.xml.sig", c.signature);
    }
    auto* report = Validate();
    ASSERT_NE(report, nullptr) << c.name;
    EXPECT_EQ(report->DownloadResult, c.code) << c.name;
    EXPECT_EQ(report->FoundFileList.size(), c.code == 1 ? 2u : 0u) << c.name;
    // The next update reads the stored list as the installed version's: a refused one must go.
    EXPECT_EQ(fs::exists(m_list), c.code == 1) << c.name;
    EXPECT_FALSE(fs::exists(m_list + ".sig")) << c.name;
  }
}

}  // namespace
}  // namespace korvel
