/*
 * Protects texts under a key file in the user's data folder and checks that they open again only
 * while text and key are intact. The first ProtectText call creates the key, so tests that tamper
 * with it protect something first. Failure looks different on each side: ProtectText returns an
 * empty string, UnprotectText an empty optional.
 */
#include "platform/DataProtection.h"

#include "support/TestEnvironment.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HermeticTest;

class DataProtectionTest : public HermeticTest {
 protected:
  fs::path KeyFile() const { return Root() / "home/.local/share/Korvel/Connect/userkey"; }
};

TEST_F(DataProtectionTest, TextsRoundTripUnderAKeyOnlyWeCanRead) {
  // The explicit length keeps the zero byte inside the last text; as a plain C string it would end
  // after "a".
  for (const std::string& plain : std::initializer_list<std::string>{"s3cret", "pässwörd with ünïcode", std::string(1000, 'x'), std::string("a\0b", 3)}) {
    const std::string protectedText = ProtectText(plain);
    ASSERT_FALSE(protectedText.empty());
    EXPECT_EQ(protectedText.find(plain), std::string::npos);
    EXPECT_EQ(UnprotectText(protectedText), plain);
  }
  struct stat info {};
  // lstat does not follow links, so a symlink in place of the key would fail the regular-file
  // check.
  ASSERT_EQ(::lstat(KeyFile().c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

TEST_F(DataProtectionTest, EmptyStaysEmptyAndEachProtectionIsFresh) {
  EXPECT_EQ(ProtectText(""), "");
  // An empty optional would not equal "", so empty input counts as success here.
  EXPECT_EQ(UnprotectText(""), "");
  // A fresh nonce each time: equal passwords must not be recognisable as equal.
  EXPECT_NE(ProtectText("same"), ProtectText("same"));
  // 12-byte nonce + 4 bytes + 16-byte tag = 32 bytes = 44 base64 characters.
  EXPECT_EQ(ProtectText("four").size(), 44u);
}

TEST_F(DataProtectionTest, DamagedOrForeignTextsAreRejected) {
  const std::string good = ProtectText("password");
  std::string flipped = good;
  // Character 20 covers bits 120 to 125, in byte 15 and past the 12-byte nonce. The result is
  // still valid base64, so decoding alone cannot reject it.
  flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
  // "password" gives 12 + 8 + 16 = 36 bytes, or 48 characters without padding. Cutting or adding
  // four characters thus leaves well-formed base64 of the wrong length.
  const std::string cases[] = {
      flipped,
      good.substr(0, good.size() - 4),
      good + "AAAA",
      "password",                      // clear text is not protected text
      "not base64!",
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",  // right alphabet, no valid tag
      good.substr(0, 40) + "=" + good.substr(41),
  };
  for (const std::string& text : cases) EXPECT_FALSE(UnprotectText(text).has_value()) << text;

  // Another user's (here: another home's) key cannot open it.
  SetVariable("XDG_DATA_HOME", (Root() / "other").string());
  EXPECT_FALSE(UnprotectText(good).has_value());
  EXPECT_FALSE(fs::exists(Root() / "other/Korvel/Connect/userkey"));  // reading creates no key
}

TEST_F(DataProtectionTest, AnUnsafeKeyFileIsRefusedNotTrusted) {
  const std::string good = ProtectText("password");
  ASSERT_FALSE(good.empty());
  const std::string key = test::ReadTextFile(KeyFile());

  fs::permissions(KeyFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  EXPECT_FALSE(UnprotectText(good).has_value());
  EXPECT_EQ(ProtectText("password"), "");

  // A link to a perfectly good key is still a link someone could redirect.
  const fs::path real = Root() / "realkey";
  fs::rename(KeyFile(), real);
  // Mode 0600 is restored so that the link is the only reason left to refuse the key.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  fs::create_symlink(real, KeyFile());
  EXPECT_FALSE(UnprotectText(good).has_value());
  EXPECT_EQ(ProtectText("password"), "");
  EXPECT_EQ(test::ReadTextFile(real), key);  // left alone

  // This removes the link, not its target; otherwise the next write would go through it into the
  // real key.
  fs::remove(KeyFile());
  test::WriteTextFile(KeyFile(), "short");
  fs::permissions(KeyFile(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_FALSE(UnprotectText(good).has_value());
  EXPECT_EQ(ProtectText("password"), "");
}

TEST_F(DataProtectionTest, AKeyOfAnotherOwnerIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
  const std::string good = ProtectText("password");
  // Root can still read the file and its content is unchanged, so only an ownership check can
  // refuse it.
  ASSERT_EQ(::chown(KeyFile().c_str(), 65534, 65534), 0);
  EXPECT_FALSE(UnprotectText(good).has_value());
}

}  // namespace
}  // namespace korvel
