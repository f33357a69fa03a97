/*
 * Checks how a setting text becomes a list of Ed25519 public keys and how signatures are tested
 * against that list. The table covers parsing only and uses made-up 32-byte keys. The signing
 * tests generate real key pairs in the temporary root, because a signature has to match the exact
 * bytes signed.
 */
#include "catalogue/TTrustedKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Ed25519.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// Two real keys (the raw bytes do not matter to the parser, only that they are 32).
const std::string kKeyA = Base64Encode(std::string(32, 'a'));
const std::string kKeyB = Base64Encode(std::string(32, 'b'));

TEST(TTrustedKeys, SplitsAtCommasAndWhitespaceAndSkipsMalformedKeys) {
  struct TCase {
    const char* name;
    std::string text;
    bool required;
    std::vector<std::string> keys;
  };
  // Required depends on whether the text holds anything besides separators, not on whether a key
  // could be read. Texts with only malformed keys therefore give an empty list that still requires
  // a signature. Repeated keys are kept once, and 32 bytes encode to 44 characters with one
  // padding sign, so dropping that sign spoils the key.
  const TCase cases[] = {
      {"empty", "", false, {}},
      {"only separators", " ,\t,\n ", false, {}},
      {"one key", kKeyA, true, {kKeyA}},
      {"comma and blanks", " " + kKeyA + " ,\t" + kKeyB + "\n", true, {kKeyA, kKeyB}},
      {"commas only", kKeyA + ",," + kKeyB, true, {kKeyA, kKeyB}},
      {"duplicate", kKeyA + " " + kKeyA, true, {kKeyA}},
      {"malformed beside a good one", "not-base64 " + kKeyB, true, {kKeyB}},
      // 31 and 33 bytes: base64 that is no key.
      {"wrong lengths",
       Base64Encode(std::string(31, 'x')) + "," + Base64Encode(std::string(33, 'x')),
       true,
       {}},
      {"key without its padding", kKeyA.substr(0, kKeyA.size() - 1), true, {}},
  };
  for (const auto& c : cases) {
    const TTrustedKeys keys(c.text);
    EXPECT_EQ(keys.Required(), c.required) << c.name;
    EXPECT_EQ(keys.Keys(), c.keys) << c.name;
  }
}

class TTrustedKeysSigningTest : public test::HermeticTest {};

TEST_F(TTrustedKeysSigningTest, AcceptsASignatureOfAnyListedKeyOverTheExactBytes) {
  std::string first;
  std::string second;
  std::string error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "first.pem").string(), first, error)) << error;
  ASSERT_TRUE(GenerateEd25519Key((Root() / "second.pem").string(), second, error)) << error;
  std::string signature;
  // The second key signs, so the first check passes only if the search goes beyond the first
  // listed key.
  ASSERT_TRUE(SignEd25519((Root() / "second.pem").string(), "<Applications/>", signature, error))
      << error;

  // A line break after the signature is tolerated, whereas one extra blank in the signed text
  // makes the check fail below.
  EXPECT_TRUE(TTrustedKeys(first + "," + second).SignedByOne("<Applications/>", signature + "\n"));
  EXPECT_FALSE(TTrustedKeys(first).SignedByOne("<Applications/>", signature));
  EXPECT_FALSE(TTrustedKeys(second).SignedByOne("<Applications/> ", signature));
  // An empty key list accepts no signature, even a genuine one.
  EXPECT_FALSE(TTrustedKeys("").SignedByOne("<Applications/>", signature));
}

TEST_F(TTrustedKeysSigningTest, ReadsTheSettingFromTheEnvironment) {
  SetVariable("KORVEL_TRUSTED_KEYS", kKeyA + "\n" + kKeyB);
  EXPECT_EQ(TTrustedKeys::FromSettings().Keys(), (std::vector<std::string>{kKeyA, kKeyB}));
  // The setting is read afresh on each FromSettings call, so removing the variable takes effect at
  // once.
  SetVariable("KORVEL_TRUSTED_KEYS", std::nullopt);
  EXPECT_FALSE(TTrustedKeys::FromSettings().Required());
}

}  // namespace
}  // namespace korvel
