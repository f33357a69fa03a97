/*
 * Checks the MD5 helpers against fixed digests, their empty result for paths that cannot be read,
 * and the loose comparison of digest texts.
 */
#include "engine/HashCalculator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/ProcessUtils.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

class HashCalculatorTest : public test::HermeticTest {};

std::string PatternBytes(std::size_t size) {
  // The period of 251 shares no factor with a power-of-two block size, so a block read twice,
  // skipped or out of order changes the digest.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

TEST_F(HashCalculatorTest, DigestsMatchKnownValuesAcrossBlockBoundaries) {
  struct TCase {
    const char* name;
    std::string content;
    const char* digest;
  };
  // 40000 bytes are two blocks of 16384 and a rest of 7232, so the last block is not full. Each
  // content goes through both the file and the buffer function.
  const TCase cases[] = {
      {"empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "abc", "90DAD17FCFF9DC007EECF3757E79146E"},
      {"one block", std::string(16384, 'a'), "09B47CF07C9D0EA589E0E2AA7D0D3550"},
      {"partial last block", PatternBytes(40000), "F8538691D5889B475519B3120A8A1281"},
  };
  for (const auto& c : cases) {
    const auto path = Root() / c.name;
    test::WriteTextFile(path, c.content);
    EXPECT_EQ(GetFileMD5(path.string()), c.digest) << c.name;
    EXPECT_EQ(GetBufferMD5(c.content.data(), c.content.size()), c.digest) << c.name;
  }
}

TEST_F(HashCalculatorTest, UnreadablePathsGiveEmptyDigestAndLeaveNoCopy) {
  const auto folder = Root() / "folder";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(GetFileMD5((Root() / "missing.bin").string()), "");
  EXPECT_EQ(GetFileMD5(folder.string()), "");
  // A folder cannot be copied either, so the fall-back copy must not linger.
  EXPECT_FALSE(std::filesystem::exists(GetTempFolder() + "folder$kvlhashtemp$"));
}

TEST(SameDigest, IgnoresCaseAndSurroundingBlanks) {
  EXPECT_TRUE(SameDigest(" 900150983cd24fb0d6963f7d28e17f72\t", "90DAD17FCFF9DC007EECF3757E79146E"));
  EXPECT_FALSE(SameDigest("900150983CD24FB0D6963F7D28E17F73", "90DAD17FCFF9DC007EECF3757E79146E"));
  // Blank equals blank, so the empty digest of an unreadable file matches an empty listed one.
  EXPECT_TRUE(SameDigest("", "  "));
}

}  // namespace
}  // namespace korvel
