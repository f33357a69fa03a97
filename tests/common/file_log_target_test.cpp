// The log file: whole timestamped lines from many threads, rotation that keeps one old file,
// private permissions, and no account of an address in any line.
#include "common/TFileLogTarget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FileLogTargetTest : public test::HermeticTest {
 protected:
  fs::path LogPath() const { return Root() / "state" / "Korvel" / "Connect" / "Test.log"; }
};

TEST_F(FileLogTargetTest, WritesTimestampedLinesIntoAPrivateFolderAndFile) {
  TFileLogTarget target(LogPath().string());
  ASSERT_TRUE(target.WriteMessage(llInfo, "Update of Demo to 2.0.0.0 started"));
  ASSERT_TRUE(target.WriteMessage(llDebug, "  new: docs/new.txt"));
  ASSERT_TRUE(target.WriteMessage(static_cast<TLogLevel>(4), "other level"));
  const std::vector<std::string> lines = Lines(LogPath());
  ASSERT_EQ(lines.size(), 3u);
  const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{4} )");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  EXPECT_NE(lines[0].find(" INFO  Update of Demo to 2.0.0.0 started"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" DEBUG   new: docs/new.txt"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" L4 other level"), std::string::npos) << lines[2];

  struct stat info {};
  ASSERT_EQ(::stat(LogPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(LogPath().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(FileLogTargetTest, KeepsEveryMessageOnOneLineWithoutAccounts) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;  // may hold a NUL
    const char* written;
  };
  const Case cases[] = {
      // Line breaks of a message (translated texts bring "\r\n") read as one separator.
      {"first\nsecond\r\n", "first | second"},
      {"Could not copy file: a.dll\r\n\r\nDenied.", "Could not copy file: a.dll | Denied."},
      {"\r\nlead", "lead"},
      // Outside text never drives the terminal a support person reads the log in.
      {"version 1.0\x1b]0;title\x07\x1b[2J", "version 1.0\\e]0;title\\a\\e[2J"},
      {"nul\0 del\x7f tab\t bs\b"sv, "nul\\x00 del\\x7f tab\\t bs\\b"},
      {"csi \xc2\x9b"
       "31m next-line \xc2\x85",
       "csi \\u009b31m next-line \\u0085"},
      {"lone \x9b and cut \xc3", "lone \\x9b and cut \\xc3"},
      {"M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x99\x82",
       "M\xc3\xbcller \xe2\x82\xac \xf0\x9f\x99\x82"},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80"},
      {"http://user\x1b:pw@host/", "http://***@host/"},
      {"proxy http://korvel:s3cret@127.0.0.1:3128/ refused",
       "proxy http://***@127.0.0.1:3128/ refused"},
      {"\"https://user@host/path\"", "\"https://***@host/path\""},
      {"ftp://a:b@c and http://d:e@f", "ftp://***@c and http://***@f"},
      {"mail to someone@example.com at http://host/a@b",
       "mail to someone@example.com at http://host/a@b"},
      {"ends with http://", "ends with http://"},
  };
  for (const Case& test : cases)
    EXPECT_EQ(TFileLogTarget::Sanitized(std::string(test.text)), test.written) << test.written;
}

TEST_F(FileLogTargetTest, RotationAtTheLimitKeepsOneOldFile) {
  constexpr std::uintmax_t kLimit = 1000;
  TFileLogTarget target(LogPath().string(), kLimit);
  const std::string filler(70, 'x');
  for (int index = 0; index < 100; ++index) {
    ASSERT_TRUE(target.WriteMessage(llInfo, std::to_string(index) + " " + filler));
  }
  const fs::path old = LogPath().string() + ".1";
  ASSERT_TRUE(fs::exists(old));
  EXPECT_FALSE(fs::exists(LogPath().string() + ".2"));
  // A file passes the limit by at most the line that reached it.
  EXPECT_LT(fs::file_size(LogPath()), kLimit + 120);
  EXPECT_GE(fs::file_size(old), kLimit);
  EXPECT_LT(fs::file_size(old), kLimit + 120);
  // The newest line is in the current file and the old file holds the lines right before it.
  const std::vector<std::string> current = Lines(LogPath());
  const std::vector<std::string> previous = Lines(old);
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(previous.empty());
  EXPECT_NE(current.back().find(" 99 "), std::string::npos);
  const int firstCurrent = std::stoi(current.front().substr(current.front().find(" INFO  ") + 7));
  const int lastPrevious = std::stoi(previous.back().substr(previous.back().find(" INFO  ") + 7));
  EXPECT_EQ(lastPrevious + 1, firstCurrent);
}

TEST_F(FileLogTargetTest, FollowsAFileAnotherProcessRotated) {
  TFileLogTarget target(LogPath().string());
  ASSERT_TRUE(target.WriteMessage(llInfo, "before"));
  fs::rename(LogPath(), LogPath().string() + ".1");
  ASSERT_TRUE(target.WriteMessage(llInfo, "after"));
  const std::vector<std::string> lines = Lines(LogPath());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("after"), std::string::npos);
}

TEST_F(FileLogTargetTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 400;
  // About 330 kB in all: the threads rotate once while they write, and nothing is lost.
  TFileLogTarget target(LogPath().string(), 200 * 1024);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&target, thread] {
      for (int index = 0; index < kLinesEach; ++index) {
        target.WriteMessage(llInfo, "thread " + std::to_string(thread) + " line " +
                                        std::to_string(index) + " " +
                                        std::string(40, static_cast<char>('a' + thread)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = Lines(LogPath().string() + ".1");
  for (const std::string& line : Lines(LogPath())) lines.push_back(line);
  const std::regex whole(R"( INFO  thread (\d) line (\d+) ([a-h])\3{39}$)");
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, whole)) << line;
    EXPECT_EQ(match[3].str()[0], 'a' + std::stoi(match[1].str())) << line;
    seen.insert(match[1].str() + "/" + match[2].str());
  }
  EXPECT_TRUE(fs::exists(LogPath().string() + ".1"));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
  EXPECT_EQ(seen.size(), lines.size()) << "every line once";
}

TEST_F(FileLogTargetTest, UnwritableLocationAnswersFalse) {
  test::WriteTextFile(Root() / "state", "a file where the folder should be");
  TFileLogTarget target(LogPath().string());
  EXPECT_FALSE(target.WriteMessage(llInfo, "lost"));
}

}  // namespace
}  // namespace korvel
