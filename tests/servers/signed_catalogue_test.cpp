// Loading a server's catalogue when the client trusts signing keys.
#include "servers/TKorvelServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "catalogue/TCatalogueSerials.h"
#include "common/Ed25519.h"
#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "config/Folders.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

using test::WriteTextFile;

// The same address goes into the server's credentials, serves as the key for looking up the stored
// serial, and appears in the refusal text, so the three must stay equal.
constexpr const char* kAddress = "http://example.invalid/updater/";

// Pastes rootAttributes unescaped into the root element, so callers pass whole attributes such as
// Serial="5".
std::string Catalogue(const std::string& rootAttributes, const std::string& appName) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Applications " + rootAttributes +
         "><Application><AppName>" + appName +
         "</AppName><Versions><Version "
         "value=\"1.0.0.0\"><ServerLocation>x/</ServerLocation></Version>"
         "</Versions></Application></Applications>\n";
}

// Each test gets its own key pair: the key file signs what Download writes, and the public key
// goes into KORVEL_TRUSTED_KEYS, which makes the server demand a signature. The server object
// lives for the whole test, so a refused load can be checked against the applications of an
// earlier one.
class SignedCatalogueTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(presenter);
    std::string publicKey;
    std::string error;
    // Must come before any Download, which signs with the key file made here. A fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_TRUE(GenerateEd25519Key(Key(), publicKey, error)) << error;
    SetVariable("KORVEL_TRUSTED_KEYS", publicKey);
    server.Credentials.ServerName = "Internal-RC";
    server.Credentials.ServerAddress = kAddress;
    server.SetAppXml(GetUserDataFolder() + "Internal-RC/KorvelApps.xml");
    server.SetAppXmlBackup(GetUserDataFolder() + "Internal-RC/KorvelBckpApps.xml");
  }
  void TearDown() override { InstallMessagePresenter(nullptr); }

  std::string Key() const { return (Root() / "publisher.pem").string(); }

  // Writes the catalogue as a download would leave it, with a signature over `signedText`.
  void Download(const std::string& text, const std::string& signedText) {
    std::string signature;
    std::string error;
    // A failed signing returns from Download only, not from the calling test.
    ASSERT_TRUE(SignEd25519(Key(), signedText, signature, error)) << error;
    WriteTextFile(server.AppXml(), text);
    WriteTextFile(server.AppXml() + ".sig", signature + "\n");
  }

  // Returns 0 both when no serial is stored for the address and when the stored one is 0.
  std::uint64_t StoredSerial() const {
    return TCatalogueSerials::ForUser().Highest(kAddress).value_or(0);
  }

  std::shared_ptr<TRecordingPresenter> presenter;
  TKorvelServer server;
};

// Loads serial 5 first, then offers five catalogues that each break one rule. After every refusal
// the application from serial 5 must still be in memory.
TEST_F(SignedCatalogueTest, ARefusedCatalogueIsRemovedUnreadAndThePreviousApplicationsStay) {
  const std::string accepted = Catalogue("Serial=\"5\"", "Accepted App");
  Download(accepted, accepted);
  server.LoadApplicationFromXml(runBasic);
  ASSERT_TRUE(server.ApplicationsLoaded) << server.Refusal;
  EXPECT_EQ(server.Refusal, "");
  EXPECT_EQ(StoredSerial(), 5u);
  // The same catalogue again (a later start reads the copy it kept) is still accepted.
  server.LoadApplicationFromXml(runBasic);
  ASSERT_TRUE(server.ApplicationsLoaded) << server.Refusal;

  // text lands on disk while the signature covers signedText; where they differ, the catalogue
  // counts as tampered with. reason is the part of the refusal message that varies.
  struct TCase {
    const char* name;
    std::string text;
    std::string signedText;
    bool withSignature;
    const char* reason;
  };
  // Serial 9 is above the accepted 5, so age cannot be what refuses it in the first two cases.
  const std::string newer = Catalogue("Serial=\"9\"", "Forged App");
  const std::string older = Catalogue("Serial=\"4\"", "Old App");
  // Serial 6 is newer than 5 and the signature is valid, which leaves the expiry time as the only
  // ground for refusal.
  const std::string expired =
      Catalogue("Serial=\"6\" Expires=\"2020-01-31T08:00:00Z\"", "Expired App");
  const std::string unreadable = Catalogue("Serial=\"seven\"", "Unreadable App");
  const TCase cases[] = {
      {"changed after signing", newer, accepted, true, "signature does not match"},
      {"no signature", newer, newer, false, "signature missing"},
      {"older", older, older, true, "older than a catalogue already seen"},
      {"expired", expired, expired, true, "expired on 2020-01-31 08:00:00 UTC"},
      {"serial unreadable", unreadable, unreadable, true,
       "serial number or expiry time unreadable"},
  };
  for (const auto& c : cases) {
    // Boxes are counted per case, so those of the previous case must go first.
    presenter->Clear();
    Download(c.text, c.signedText);
    // Download writes a signature in every case, so the unsigned case has to delete it afterwards.
    if (!c.withSignature) std::filesystem::remove(server.AppXml() + ".sig");
    server.LoadApplicationFromXml(runBasic);

    EXPECT_FALSE(server.ApplicationsLoaded) << c.name;
    EXPECT_EQ(server.Refusal, std::string("KorvelApps.xml from the server ") + kAddress +
                                  " was refused: " + c.reason + ". No files were changed.")
        << c.name;
    // Fatal on purpose: the next line reads item 0, which needs a filled list.
    ASSERT_EQ(server.Applications.ApplicationCount(), 1) << c.name;
    EXPECT_EQ(server.Applications.Items(0)->Name, "Accepted App") << c.name;
    // Both files must go, or a later load could find the refused pair again.
    EXPECT_FALSE(std::filesystem::exists(server.AppXml())) << c.name;
    EXPECT_FALSE(std::filesystem::exists(server.AppXml() + ".sig")) << c.name;
    EXPECT_EQ(presenter->Count(), 1u) << c.name;
    // Only an accepted catalogue moves the serial.
    EXPECT_EQ(StoredSerial(), 5u) << c.name;
  }
}

TEST_F(SignedCatalogueTest, OutsideTheBasicModeARefusalShowsNoBoxAndAnAcceptedOneRaisesTheSerial) {
  const std::string forged = Catalogue("Serial=\"7\"", "Forged App");
  // Both texts claim serial 7 and differ only in the application name, so the signature fails. The
  // stored serial stays 0 although the forged text says 7.
  Download(forged, Catalogue("Serial=\"7\"", "Genuine App"));
  server.LoadApplicationFromXml(runSilent);
  EXPECT_FALSE(server.ApplicationsLoaded);
  EXPECT_NE(server.Refusal, "");
  EXPECT_EQ(presenter->Count(), 0u);
  EXPECT_EQ(StoredSerial(), 0u);

  // Without a serial the catalogue counts as serial 0, which is as high as nothing seen.
  const std::string unnumbered = Catalogue("", "Genuine App");
  Download(unnumbered, unnumbered);
  server.LoadApplicationFromXml(runSilent);
  ASSERT_TRUE(server.ApplicationsLoaded) << server.Refusal;
  EXPECT_EQ(server.Refusal, "");

  // Serial 7 is above the 0 of the unnumbered catalogue and the expiry lies far ahead, so it is
  // accepted and 7 is stored.
  const std::string numbered =
      Catalogue("Serial=\"7\" Expires=\"2999-01-01T00:00:00Z\"", "Genuine App");
  Download(numbered, numbered);
  server.LoadApplicationFromXml(runSilent);
  ASSERT_TRUE(server.ApplicationsLoaded) << server.Refusal;
  EXPECT_EQ(StoredSerial(), 7u);
  EXPECT_EQ(server.Applications.Items(0)->Name, "Genuine App");
}

// With the variable unset, no .sig file is needed. The serial is not recorded either: the
// catalogue says 3, yet the stored value remains 0.
TEST_F(SignedCatalogueTest, WithoutTrustedKeysAnUnsignedCatalogueLoadsAsBefore) {
  SetVariable("KORVEL_TRUSTED_KEYS", std::nullopt);
  WriteTextFile(server.AppXml(), Catalogue("Serial=\"3\"", "Plain App"));
  server.LoadApplicationFromXml(runBasic);
  EXPECT_TRUE(server.ApplicationsLoaded);
  EXPECT_EQ(server.Refusal, "");
  EXPECT_EQ(StoredSerial(), 0u);
}

}  // namespace
}  // namespace korvel
