// The FileSwapper program on its own: it replaces a program once nothing runs it any more,
// keeps it executable, starts it again in the right mode, and gives up or stops cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "e2e/E2eFixture.h"

namespace korvel::e2e {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

class SwapperProgramTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    test::HermeticTest::SetUp();
    ASSERT_TRUE(fs::exists(BinaryPath("FileSwapper")));
    m_target = Root() / "app" / "client";
    m_source = Root() / "cache" / "client.PUT";
    m_marker = Root() / "started.txt";
    // The new "client" records the arguments it was started with. The cached file is not
    // executable: the installed program must keep its own bits.
    WriteTextFile(m_source, "#!/bin/sh\necho \"started:$*\" > '" + m_marker.string() + "'\n");
    fs::permissions(m_source, fs::perms::owner_read | fs::perms::owner_write);
  }

  std::unique_ptr<TChildProcess> RunSwapper(const std::vector<std::string>& arguments,
                                            const std::string& tick = "20") {
    std::vector<std::string> argv = {BinaryPath("FileSwapper").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<TChildProcess>(argv, std::map<std::string, std::optional<std::string>>{
                                                     {"KORVEL_SWAPPER_TICK_MS", tick}},
                                           Root() / "logs", "swapper");
  }

  fs::path m_target, m_source, m_marker;
};

TEST_F(SwapperProgramTest, ReplacesTheTargetKeepsItsBitsAndRestartsItInTheSameMode) {
  struct Case {
    const char* label;
    std::vector<std::string> extra;
    std::string startedWith;
  };
  const Case cases[] = {
      {"visible", {}, "started:\n"},
      {"silent", {"s"}, "started:-s\n"},
      {"upper-case S is not silent", {"S"}, "started:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(m_marker);
    WriteTextFile(m_target, "old client");
    fs::permissions(m_target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::vector<std::string> arguments = {m_target.string(), m_source.string()};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());

    auto swapper = RunSwapper(arguments);
    ASSERT_EQ(swapper->Wait(), 0) << swapper->Err();
    EXPECT_EQ(ReadTextFile(m_target), ReadTextFile(m_source));
    struct stat info {};
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_TRUE(fs::exists(m_source)) << "the cached file stays";
    ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(m_marker).find('\n') != std::string::npos; }))
        << "the replaced program was not started";
    EXPECT_EQ(ReadTextFile(m_marker), c.startedWith);
  }
}

TEST_F(SwapperProgramTest, WaitsWhileTheTargetRunsAndReplacesItOnceItEnds) {
  // The target is a real program that keeps running until we end it.
  fs::create_directories(m_target.parent_path());
  fs::copy_file("/bin/sleep", m_target);
  TChildProcess running({m_target.string(), "60"}, {}, Root() / "logs", "running");
  const std::string original = ReadTextFile("/bin/sleep");

  auto swapper = RunSwapper({m_target.string(), m_source.string(), "s"});
  // Give it many attempts (20 ms apart) while the program runs: none may replace the file,
  // and it must not give up either.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(ReadTextFile(m_target), original);
  EXPECT_FALSE(fs::exists(m_marker));
  EXPECT_FALSE(swapper->Poll().has_value()) << "gave up too early";

  running.KillGroup();
  ASSERT_EQ(swapper->Wait(), 0) << swapper->Err();
  EXPECT_EQ(ReadTextFile(m_target), ReadTextFile(m_source));
  EXPECT_TRUE(IsExecutable(m_target));
  ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(m_marker).find('\n') != std::string::npos; }));
  EXPECT_EQ(ReadTextFile(m_marker), "started:-s\n");
}

TEST_F(SwapperProgramTest, GivesUpAfterTheLastAttemptAndStartsNothing) {
  // A folder cannot be overwritten by a file: every attempt fails, for root too.
  fs::create_directories(m_target);
  auto swapper = RunSwapper({m_target.string(), m_source.string()}, "5");
  EXPECT_EQ(swapper->Wait(), 1) << swapper->Err();
  EXPECT_TRUE(fs::is_directory(m_target));
  EXPECT_FALSE(fs::exists(m_marker));
}

TEST_F(SwapperProgramTest, StartsNothingThatIsNotTheInstalledProgram) {
  // A data file named like the client, and a path where no client is installed.
  WriteTextFile(m_target, "data");
  fs::permissions(m_target, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path missing = Root() / "app" / "missing";
  for (const fs::path& target : {m_target, missing}) {
    auto swapper = RunSwapper({target.string(), m_source.string()}, "1");
    EXPECT_EQ(swapper->Wait(), 1) << target << swapper->Err();
  }
  EXPECT_EQ(ReadTextFile(m_target), "data");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(m_marker));
}

TEST_F(SwapperProgramTest, MissingParametersChangeNothing) {
  WriteTextFile(m_target, "old client");
  const std::vector<std::vector<std::string>> cases = {{}, {m_target.string()}, {"", m_source.string()}};
  for (const auto& arguments : cases) {
    auto swapper = RunSwapper(arguments);
    EXPECT_EQ(swapper->Wait(), 1) << ::testing::PrintToString(arguments);
  }
  EXPECT_EQ(ReadTextFile(m_target), "old client");
  EXPECT_FALSE(fs::exists(m_marker));
}

}  // namespace
}  // namespace korvel::e2e
