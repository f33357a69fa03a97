// The listed SHA-256 of a package file, checked beside its MD5 from the same read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "catalogue/SafePaths.h"
#include "catalogue/TValidityCheck.h"
#include "catalogue/TValidityData.h"
#include "engine/CheckedCopy.h"
#include "engine/HashCalculator.h"
#include "engine/ValidationTool.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// Byte i is i % 251, so byte 250 is 250 and byte 251 is 0 again. The period is a prime and fits no
// power-of-two buffer: byte 256 is 5, not 0, so a block read twice or in the wrong order changes
// the digest.
std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class Sha256CheckTest : public test::HermeticTest {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    const auto path = Root() / name;
    test::WriteTextFile(path, content);
    return path.string();
  }
};

// All four calls of a case share one descriptor with no seek between them, so DescriptorHasDigests
// must give a full answer wherever the previous call left the file offset.
TEST_F(Sha256CheckTest, BothDigestsMustMatchAcrossBlockBoundaries) {
  struct TCase {
    const char* name;
    std::string content;
    const char* md5;
    const char* sha256;
  };
  // The digests of "abc" mix a lower-case MD5 with an upper-case SHA-256, so the comparison has to
  // ignore case. 40000 is 64 * 625, so a read buffer of any larger power of two ends with a short
  // read.
  const TCase cases[] = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72",
       "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"partial last block", PatternBytes(40000), "f8538691d5889b475519b3120a8a1281",
       "8f272ca6d96caedf3d860ff34ed21868f04ce18a2f41686f513c3c989146ca79"},
  };
  // Right length and valid hexadecimal digits, so a false result comes from the comparison and not
  // from the form of the digest.
  const std::string wrongSha256(64, 'a');
  for (const auto& c : cases) {
    const int fd = ::open(Write(c.name, c.content).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.name;
    EXPECT_TRUE(DescriptorHasDigests(fd, c.md5, c.sha256)) << c.name;
    EXPECT_TRUE(DescriptorHasDigests(fd, c.md5, "")) << c.name;
    EXPECT_FALSE(DescriptorHasDigests(fd, c.md5, wrongSha256)) << c.name;
    // The reverse of the case before: a matching SHA-256 does not make up for a wrong MD5.
    EXPECT_FALSE(DescriptorHasDigests(fd, std::string(32, '0'), c.sha256)) << c.name;
    ::close(fd);
  }
}

// One entry goes through refusal and success with only its SHA256 changed in between, so that
// field alone decides the outcome.
TEST_F(Sha256CheckTest, APackageWithTheRightMD5ButAnotherSHA256IsNotCopied) {
  const std::string content = PatternBytes(40000);
  const std::string package = Write("package.PUT", content);
  TValidityData entry;
  entry.FileName = "tool.bin";
  entry.MD5 = "F8538691D5889B475519B3120A8A1281";
  entry.Size = "40000";
  const std::string target = (Root() / "tool.bin").string();
  int error = 0;

  entry.SHA256 = std::string(63, '0') + "1";
  EXPECT_EQ(CopyCheckedPackage(package, entry, target, 0644, error), TCheckedCopy::Damaged);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(CompareFileDigests(entry, (Root() / "").string(), false), fcMissing);
  // Puts the bytes in place without CopyCheckedPackage, which refused them. The file now has the
  // listed MD5 but not the listed SHA-256, the one state in which CompareFileDigests and
  // CompareFileMD5 disagree.
  std::filesystem::copy_file(package, target);
  EXPECT_EQ(CompareFileDigests(entry, (Root() / "").string(), false), fcWrong);
  EXPECT_EQ(CompareFileMD5(entry, (Root() / "").string(), false), fcMatch)
      << "MD5 alone decides what to fetch";
  // Clears the hand-made copy, so the content read further down can only come from the checked
  // copy.
  std::filesystem::remove(target);

  entry.SHA256 = "8f272ca6d96caedf3d860ff34ed21868f04ce18a2f41686f513c3c989146ca79";
  ASSERT_EQ(CopyCheckedPackage(package, entry, target, 0644, error), TCheckedCopy::Copied) << error;
  EXPECT_EQ(test::ReadTextFile(target), content);
  EXPECT_EQ(CompareFileDigests(entry, (Root() / "").string(), false), fcMatch);
}

TEST_F(Sha256CheckTest, AListWithAMalformedSHA256IsRefusedWhole) {
  // Everything around the inserted element stays the same, so the outcome of a case depends on its
  // SHA256 element alone.
  const auto list = [](const std::string& sha256Element) {
    return "<ValidityCheck><ValidityData><File "
           "Name=\"a.txt\"><ServerPath>x/</ServerPath><InstallPath></InstallPath>"
           "<MD5>900150983cd24fb0d6963f7d28e17f72</MD5>" +
           sha256Element +
           "<Size>3</Size></File>"
           "</ValidityData></ValidityCheck>";
  };
  struct TCase {
    const char* name;
    std::string element;
    TListLoad load;
    std::string read;
  };
  const std::string good = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // Dropping the first digit leaves 63. Adding a "g" to those brings the length back to 64, so
  // that case fails on the alphabet and not on the length.
  const TCase cases[] = {
      {"absent", "", TListLoad::Loaded, ""},
      {"well formed", "<SHA256>" + good + "</SHA256>", TListLoad::Loaded, good},
      {"empty element", "<SHA256></SHA256>", TListLoad::Loaded, ""},
      {"one digit short", "<SHA256>" + good.substr(1) + "</SHA256>", TListLoad::Unsafe, ""},
      {"not hexadecimal", "<SHA256>" + good.substr(1) + "g</SHA256>", TListLoad::Unsafe, ""},
  };
  for (const auto& c : cases) {
    // A fresh object for each case, so Count() cannot include an entry of the case before.
    TValidityCheck loaded;
    EXPECT_EQ(LoadCheckedValidityList(Write("list.xml", list(c.element)), loaded), c.load)
        << c.name;
    if (c.load == TListLoad::Loaded) {
      ASSERT_EQ(loaded.Count(), 1) << c.name;
      EXPECT_EQ(loaded.Items(0)->SHA256, c.read) << c.name;
    }
  }
}

}  // namespace
}  // namespace korvel
