#include "common/Ed25519.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Published test vectors of the algorithm (the second has the one-byte message 0x72): they
// tie our encoding of keys and signatures to every other implementation, not only to itself.
constexpr const char* kVectorPublicKey = "PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=";
constexpr const char* kVectorSignature =
    "kqAJqfDUyrhyDoILX2QlQKKye1QWUD+Ps3YiI+vbadoIWsHkPhWZbkWPNhPQ8R2MOHsurrQwKu6wDSkWErsMAA==";
constexpr const char* kEmptyVectorPublicKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
constexpr const char* kEmptyVectorSignature =
    "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==";

class Ed25519Test : public test::HermeticTest {
 protected:
  // A fresh key pair; its private key file lies in the test's folder.
  std::string NewKey(const std::string& name, std::string& publicKey) {
    const std::string path = (Root() / name).string();
    std::string error;
    EXPECT_TRUE(GenerateEd25519Key(path, publicKey, error)) << error;
    return path;
  }
};

TEST(Base64Test, EncodesAndDecodesTheStandardVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(Base64Encode(bytes), text);
    EXPECT_EQ(Base64Decode(text), std::optional<std::string>(bytes)) << text;
  }
  const std::string allBytes = [] {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes;
  }();
  EXPECT_EQ(Base64Decode(Base64Encode(allBytes)), allBytes);
}

TEST(Base64Test, IgnoresWhitespaceAroundButRefusesEverythingElseOutOfForm) {
  EXPECT_EQ(Base64Decode(" \t Zm9vYg==\r\n"), std::optional<std::string>("foob"));
  for (const char* text : {"Zm9vYg", "Zm9vYg=", "Zm9v Yg==", "Zm9v\nYg==", "Zm9-Yg==", "Zm9_Yg==", "Zg==Zm8=",
                           "=Zm8", "Z===", "Zh==", "Zm9=", "Zm8=\x01"}) {
    EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
  }
}

TEST(Ed25519VerifyTest, AcceptsThePublishedVectorsAndNothingNearThem) {
  EXPECT_TRUE(Ed25519Verify(kVectorPublicKey, "\x72", kVectorSignature));
  EXPECT_TRUE(Ed25519Verify(kEmptyVectorPublicKey, "", kEmptyVectorSignature));
  // A signature file ends in a newline.
  EXPECT_TRUE(Ed25519Verify(kVectorPublicKey, "\x72", std::string(kVectorSignature) + "\n"));

  EXPECT_FALSE(Ed25519Verify(kVectorPublicKey, "\x73", kVectorSignature));
  EXPECT_FALSE(Ed25519Verify(kVectorPublicKey, "", kVectorSignature));
  EXPECT_FALSE(Ed25519Verify(kEmptyVectorPublicKey, "\x72", kVectorSignature));
  std::string flipped = *Base64Decode(kVectorSignature);
  flipped[10] ^= 0x01;
  EXPECT_FALSE(Ed25519Verify(kVectorPublicKey, "\x72", Base64Encode(flipped)));
}

TEST(Ed25519VerifyTest, RefusesMalformedKeysAndSignatures) {
  const std::string signature = *Base64Decode(kVectorSignature);
  const std::string key = *Base64Decode(kVectorPublicKey);
  const struct {
    std::string publicKey;
    std::string signature;
    const char* why;
  } cases[] = {
      {"", kVectorSignature, "no key"},
      {kVectorPublicKey, "", "no signature"},
      {Base64Encode(key.substr(0, 31)), kVectorSignature, "short key"},
      {Base64Encode(key + "x"), kVectorSignature, "long key"},
      {kVectorPublicKey, Base64Encode(signature.substr(0, 63)), "short signature"},
      {kVectorPublicKey, Base64Encode(signature + "x"), "long signature"},
      {kVectorPublicKey, std::string(kVectorSignature).substr(0, 86), "signature without padding"},
      {std::string(kVectorPublicKey).replace(4, 1, "*"), kVectorSignature, "key not base64"},
      {kVectorPublicKey, std::string(kVectorSignature).insert(40, " "), "blank inside the signature"},
      {kVectorPublicKey, "-----BEGIN SIGNATURE-----", "not base64 at all"},
  };
  for (const auto& entry : cases) {
    EXPECT_FALSE(Ed25519Verify(entry.publicKey, "\x72", entry.signature)) << entry.why;
  }
  EXPECT_FALSE(IsEd25519PublicKey(Base64Encode(key.substr(0, 31))));
  EXPECT_TRUE(IsEd25519PublicKey(kVectorPublicKey));
}

TEST_F(Ed25519Test, SignedMessageVerifiesWithItsKeyOnly) {
  std::string publicKey;
  std::string otherPublicKey;
  const std::string keyFile = NewKey("publisher.pem", publicKey);
  NewKey("other.pem", otherPublicKey);
  ASSERT_TRUE(IsEd25519PublicKey(publicKey));
  EXPECT_NE(publicKey, otherPublicKey);

  const std::string message = "<Applications Serial=\"7\"/>\n";
  std::string signature;
  std::string error;
  ASSERT_TRUE(SignEd25519(keyFile, message, signature, error)) << error;
  EXPECT_EQ(Base64Decode(signature)->size(), kEd25519SignatureSize);
  EXPECT_TRUE(Ed25519Verify(publicKey, message, signature));
  EXPECT_FALSE(Ed25519Verify(otherPublicKey, message, signature));
  std::string changed = message;
  changed[15] = '8';
  EXPECT_FALSE(Ed25519Verify(publicKey, changed, signature));

  std::string derived;
  ASSERT_TRUE(GetEd25519PublicKey(keyFile, derived, error)) << error;
  EXPECT_EQ(derived, publicKey);
}

TEST_F(Ed25519Test, PrivateKeyFileIsNewPemReadableByItsOwnerOnly) {
  std::string publicKey;
  const std::string keyFile = NewKey("publisher.pem", publicKey);
  struct stat info {};
  ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const std::string pem = test::ReadTextFile(keyFile);
  EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << pem;

  std::string secondKey;
  std::string error;
  EXPECT_FALSE(GenerateEd25519Key(keyFile, secondKey, error));
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  EXPECT_EQ(test::ReadTextFile(keyFile), pem);

  // A link planted under the name is not followed to create a file elsewhere.
  const fs::path link = Root() / "link.pem";
  fs::create_symlink(Root() / "elsewhere.pem", link);
  EXPECT_FALSE(GenerateEd25519Key(link.string(), secondKey, error));
  EXPECT_FALSE(fs::exists(Root() / "elsewhere.pem"));
}

TEST_F(Ed25519Test, SigningRefusesWhatIsNotAnEd25519PrivateKey) {
  std::string publicKey;
  const std::string keyFile = NewKey("publisher.pem", publicKey);
  const fs::path publicOnly = Root() / "public.txt";
  test::WriteTextFile(publicOnly, publicKey + "\n");
  const fs::path damaged = Root() / "damaged.pem";
  std::string pem = test::ReadTextFile(keyFile);
  test::WriteTextFile(damaged, pem.substr(0, pem.size() / 2));
  for (const fs::path& path : {Root() / "missing.pem", publicOnly, damaged}) {
    std::string signature;
    std::string error;
    EXPECT_FALSE(SignEd25519(path.string(), "message", signature, error)) << path;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_TRUE(signature.empty());
  }
}

}  // namespace
}  // namespace korvel
