#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/StringUtils.h"
#include "engine/DescriptorDigests.h"
#include "engine/DigestContexts.h"
#include "engine/HashCalculator.h"

namespace korvel {
namespace {

std::string Sha256Of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return HexText(digest, length, true);
}

class DescriptorDigestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("korvel-digests-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
    std::filesystem::remove_all(folder_);
  }

  int OpenWith(const std::string& bytes) {
    const std::string path = (folder_ / std::to_string(fds_.size())).string();
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(out);
    const int fd = ::open(path.c_str(), O_RDONLY);
    fds_.push_back(fd);
    return fd;
  }

  std::filesystem::path folder_;
  std::vector<int> fds_;
};

// Sizes around every boundary the padding and the per-lane reads (32 KiB) have: empty, the last
// byte before the length field needs a second block (55, 56), whole blocks, a read's size and
// beyond, a tail of less than a block carried into the next read; more files than lanes, so
// lanes are refilled while others still run.
TEST_F(DescriptorDigestsTest, EveryFileGetsTheDigestsOfItsOwnBytes) {
  const std::vector<std::size_t> sizes{
      0,     1,     55,    56,    63,    64,    65,    119, 120, 127, 128, 1000, 16384,  32767,
      32768, 32769, 32831, 32832, 40000, 65536, 65537, 3,   7,   64,  12,  500,  200000, 1048577};
  std::mt19937 random(7);
  std::vector<std::string> contents;
  std::vector<TDigestRequest> requests;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string bytes(sizes[i], '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    requests.push_back({OpenWith(bytes), i % 3 == 0});
    contents.push_back(std::move(bytes));
  }
  const std::vector<TDigestResult> results = DigestDescriptors(requests);
  ASSERT_EQ(results.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE("size " + std::to_string(sizes[i]));
    EXPECT_TRUE(results[i].Read);
    EXPECT_EQ(results[i].Md5, GetBufferMD5(contents[i].data(), contents[i].size()));
    EXPECT_EQ(results[i].Sha256, i % 3 == 0 ? Sha256Of(contents[i]) : std::string());
  }
}

// A file that cannot be read is answered on its own; the files around it keep their digests.
TEST_F(DescriptorDigestsTest, AnUnreadableFileFailsAlone) {
  std::vector<TDigestRequest> requests;
  for (int i = 0; i < 6; ++i) requests.push_back({OpenWith(std::string(1000 + i, 'k')), false});
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
  fds_.push_back(folder);
  requests[2].Fd = folder;  // reading a folder fails
  requests[4].Fd = -1;
  requests[5].Fd = folder;  // the last one too: no lane may stay busy with it
  const std::vector<TDigestResult> results = DigestDescriptors(requests);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 2 || i == 4 || i == 5) {
      EXPECT_FALSE(results[i].Read);
      EXPECT_TRUE(results[i].Md5.empty());
    } else {
      const std::string expected(1000 + i, 'k');
      EXPECT_TRUE(results[i].Read);
      EXPECT_EQ(results[i].Md5, GetBufferMD5(expected.data(), expected.size()));
    }
  }
}

}  // namespace
}  // namespace korvel
