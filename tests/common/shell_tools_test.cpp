/*
 * Checks how programs, documents and addresses are started, which result codes come back, and what
 * is logged. A small recorder script stands in for the started program or for xdg-open and writes
 * its arguments to a file, which WaitForFile then picks up. Results above 32 mean success and
 * lower ones failure, as with the Windows ShellExecute function. The last test covers joining
 * parameters into one text.
 */
#include "common/ShellTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include "common/KvlLogging.h"
#include "common/RecordingLogTarget.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// A script that writes each argument it receives on its own line into argv.txt beside
// itself (renamed into place, so a reader never sees it half written).
const char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"${0%/*}/argv.txt\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
    "/bin/mv \"$out.part\" \"$out\"\n";

class ShellToolsTest : public test::HermeticTest {
 protected:
  // The mode decides whether the script can be started: 0755 makes it a program, 0644 leaves out
  // the execute permission.
  fs::path WriteRecorder(const fs::path& path, mode_t mode) {
    test::WriteTextFile(path, kRecorder);
    ::chmod(path.c_str(), mode);
    return path;
  }
  // The started program runs on its own; wait for its output without judging the time taken.
  static std::string WaitForFile(const fs::path& path) {
    // Waits for at most 3000 steps of 10 ms, about 30 seconds, and then reads whatever is there,
    // so a program that never ran shows up as a mismatch.
    for (int i = 0; i < 3000 && !fs::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::ReadTextFile(path);
  }
};

TEST_F(ShellToolsTest, StartsProgramWithEachParameterAsOneArgument) {
  const fs::path program = WriteRecorder(Root() / "my tools" / "record args.sh", 0755);
  const int code =
      ShellLaunch(program.string(), {"plain", "two words", "", "\"quoted\"", "$HOME;x"});
  EXPECT_GT(code, 32);
  // Five parameters give four lines because the empty one is dropped. Quotes and "$HOME;x" arrive
  // unchanged, which shows that no shell interprets them.
  EXPECT_EQ(WaitForFile(Root() / "my tools" / "argv.txt"),
            "plain\ntwo words\n\"quoted\"\n$HOME;x\n");
}

TEST_F(ShellToolsTest, FailureCodes) {
  const fs::path locked = WriteRecorder(Root() / "locked.sh", 0644);
  EXPECT_EQ(ShellLaunch((Root() / "missing.exe").string()), 2);
  EXPECT_EQ(ShellLaunch(""), 2);
  // The file exists but may not be executed, which gives 5, whereas a missing or empty name gives
  // 2.
  EXPECT_EQ(ShellLaunch(locked.string(), {"x"}), 5);
  EXPECT_FALSE(fs::exists(Root() / "argv.txt"));
}

TEST_F(ShellToolsTest, DocumentsAndAddressesGoToTheOpenerAlone) {
  const fs::path bin = Root() / "bin";
  WriteRecorder(bin / "xdg-open", 0755);
  // With only this folder in PATH, the desktop's real opener cannot be found. The recorder calls
  // /bin/mv by its full path for the same reason.
  SetVariable("PATH", bin.string());
  const fs::path document = Root() / "change log.txt";
  test::WriteTextFile(document, "changes");

  // Parameters are meant for programs; for a document the opener receives the path alone, blanks
  // included, as one argument.
  EXPECT_GT(ShellLaunch(document.string(), {"--ignored"}), 32);
  EXPECT_EQ(WaitForFile(bin / "argv.txt"), document.string() + "\n");

  // The earlier output has to go, or WaitForFile would return it at once without waiting for the
  // second start.
  fs::remove(bin / "argv.txt");
  EXPECT_GT(ShellLaunch("https://www.korvel.example/news?id=1&x=2"), 32);
  EXPECT_EQ(WaitForFile(bin / "argv.txt"), "https://www.korvel.example/news?id=1&x=2\n");
}

// The working folder is normally $HOME, where anybody's download can leave a file whose name
// reads like an address.
TEST_F(ShellToolsTest, AddressesGoToTheOpenerEvenWhenALocalFileHasTheirName) {
  const fs::path bin = Root() / "bin";
  WriteRecorder(bin / "xdg-open", 0755);
  SetVariable("PATH", bin.string());
  const fs::path work = Root() / "work";
  const fs::path ran = Root() / "planted-ran";
  // When run, the planted script creates the marker file, so its absence shows that the script was
  // never started.
  const std::string plant = "#!/bin/sh\n: > '" + ran.string() + "'\n";
  struct Case {
    const char* address;
    const char* planted;  // below the working folder
  } cases[] = {
      {"https://host/path", "https:/host/path"},
      {"mailto:support@korvel.example", "mailto:support@korvel.example"},
  };
  const fs::path before = fs::current_path();
  fs::create_directories(work);
  // The working folder belongs to the whole process, so it is put back after the last launch.
  fs::current_path(work);
  for (const Case& c : cases) {
    test::WriteTextFile(work / c.planted, plant);
    fs::permissions(work / c.planted, fs::perms::owner_all);
    fs::remove(bin / "argv.txt");
    EXPECT_GT(ShellLaunch(c.address, {"--ignored"}), 32) << c.address;
    EXPECT_EQ(WaitForFile(bin / "argv.txt"), std::string(c.address) + "\n");
    EXPECT_FALSE(fs::exists(ran)) << c.address;
  }
  // Nor is a program that is only named relative to the working folder ever started.
  test::WriteTextFile(work / "tools" / "run", plant);
  fs::permissions(work / "tools" / "run", fs::perms::owner_all);
  // The file exists and is executable, yet the relative name gives 2, the same code as a missing
  // program.
  EXPECT_EQ(ShellLaunch("tools/run"), 2);
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(ran));
}

TEST_F(ShellToolsTest, NoOpenerIsAFailure) {
  // This folder is never created, so the search for an opener finds nothing.
  SetVariable("PATH", (Root() / "empty").string());
  test::WriteTextFile(Root() / "report.txt", "r");
  const int code = ShellLaunch((Root() / "report.txt").string());
  // Only the failure range is checked, not a particular code.
  EXPECT_LE(code, 32);
  EXPECT_NE(code, 0);
}

TEST_F(ShellToolsTest, LogsResultAndJoinedParametersAtDebugLevel) {
  test::ScopedProcessLog log;
  // A missing program gives a predictable result of 2 and starts nothing that could outlive the
  // test.
  const std::string missing = (Root() / "no such.exe").string();
  ShellLaunch(missing, {"a", "b c"});
  EXPECT_TRUE(log.Target().Messages().empty()) << "debug lines while debug logging is off";

  DebugLogging = true;
  ShellLaunch(missing, {"a", "b c"});
  const auto messages = log.Target().Messages();
  // One launch writes two lines: first the result with the command, then the joined parameters,
  // where only "b c" gets quotes.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            std::make_pair(llDebug, "    ShellLaunch result = 2 for command: " + missing));
  EXPECT_EQ(messages[1],
            std::make_pair(llDebug, std::string("        with parameters: a \"b c\"")));
}

TEST(JoinParameters, QuotesBlanksDropsEmptiesAndTrims) {
  struct Case {
    std::vector<std::string> parameters;
    const char* expected;
  };
  // Quotes already inside a parameter are not escaped, so "x y" with its own quotes ends up with
  // two pairs. A leading blank survives because it lies within the added quotes.
  const Case cases[] = {
      {{"a", "b c", ""}, "a \"b c\""},
      {{}, ""},
      {{"", ""}, ""},
      {{"/noextras"}, "/noextras"},
      {{"\"x y\"", "z"}, "\"\"x y\"\" z"},
      {{" lead"}, "\" lead\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinParameters(c.parameters), c.expected);
}

}  // namespace
}  // namespace korvel
