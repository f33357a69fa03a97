/*
 * Checks starting at logon by means of a desktop entry in the user's autostart folder.
 * ApplyRunAtLogon writes or removes the entry, and IsRunAtLogonEnabled reads it back and compares
 * it with a given program path. A path therefore has to survive quoting on the way in and be
 * recognised on the way out.
 */
#include "platform/LogonStart.h"

#include "support/TestEnvironment.h"

#include <filesystem>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HermeticTest;

class LogonStartTest : public HermeticTest {
 protected:
  fs::path Entry(const std::string& name) const { return Root() / "home/.config/autostart" / (name + ".desktop"); }
};

TEST_F(LogonStartTest, EnablingWritesAnEntryThatStartsTheClientSilently) {
  ASSERT_TRUE(ApplyRunAtLogon(true, "/opt/korvel/KorvelUpdater"));
  EXPECT_EQ(test::ReadTextFile(Entry("KorvelUpdater")),
            "[Desktop Entry]\nType=Application\nName=KORVEL Connect\nExec=/opt/korvel/KorvelUpdater -s\n");
  EXPECT_TRUE(IsRunAtLogonEnabled("/opt/korvel/KorvelUpdater"));
  // Both installations would use the same entry file, so the program path inside it has to decide.
  EXPECT_FALSE(IsRunAtLogonEnabled("/usr/local/bin/KorvelUpdater"));  // another installation

  ASSERT_TRUE(ApplyRunAtLogon(false, "/opt/korvel/KorvelUpdater"));
  EXPECT_FALSE(fs::exists(Entry("KorvelUpdater")));
  EXPECT_FALSE(IsRunAtLogonEnabled("/opt/korvel/KorvelUpdater"));
  // The wanted state already holds, so this counts as success.
  EXPECT_TRUE(ApplyRunAtLogon(false, "/opt/korvel/KorvelUpdater"));  // nothing left to remove
}

TEST_F(LogonStartTest, PathsWithReservedCharactersAreQuoted) {
  struct Case {
    std::string path;
    // Holds the line as it stands in the file. For a$b, quoting gives \$ and the file format \\$,
    // written with four backslashes in C++. A backslash in the path becomes two and then four,
    // written as eight. A percent sign is doubled because it starts a field code in Exec, and
    // needs no quotes.
    std::string exec;
  };
  // Quoting escapes " ` $ \ with a backslash; the file format then doubles every backslash.
  const Case cases[] = {
      {"/opt/My Apps/KorvelUpdater", "Exec=\"/opt/My Apps/KorvelUpdater\" -s"},
      {"/opt/a$b/KorvelUpdater", "Exec=\"/opt/a\\\\$b/KorvelUpdater\" -s"},
      {"/opt/it's/KorvelUpdater", "Exec=\"/opt/it's/KorvelUpdater\" -s"},
      {"/opt/a\\b/KorvelUpdater", "Exec=\"/opt/a\\\\\\\\b/KorvelUpdater\" -s"},
      {"/opt/100%/KorvelUpdater", "Exec=/opt/100%%/KorvelUpdater -s"},
      {"/opt/x;rm -rf ~/KorvelUpdater", "Exec=\"/opt/x;rm -rf ~/KorvelUpdater\" -s"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ApplyRunAtLogon(true, c.path)) << c.path;
    const std::string content = test::ReadTextFile(Entry("KorvelUpdater"));
    // The line ends on both sides make this match a whole line, not part of a longer one.
    EXPECT_NE(content.find("\n" + c.exec + "\n"), std::string::npos) << content;
    EXPECT_TRUE(IsRunAtLogonEnabled(c.path)) << c.path;
  }
}

TEST_F(LogonStartTest, AnEntryHiddenByTheDesktopCountsAsOff) {
  ASSERT_TRUE(ApplyRunAtLogon(true, "/opt/korvel/KorvelUpdater"));
  // The Exec line still names the right program, so only the added flag can turn the answer to
  // false.
  test::WriteTextFile(Entry("KorvelUpdater"), test::ReadTextFile(Entry("KorvelUpdater")) + "Hidden=true\n");
  EXPECT_FALSE(IsRunAtLogonEnabled("/opt/korvel/KorvelUpdater"));
}

TEST_F(LogonStartTest, WithoutAConfigurationFolderNothingIsWritten) {
  // Both have to go, as either one is enough to locate the configuration folder.
  SetVariable("XDG_CONFIG_HOME", std::nullopt);
  SetVariable("HOME", std::nullopt);
  EXPECT_FALSE(ApplyRunAtLogon(true, "/opt/korvel/KorvelUpdater"));
  EXPECT_FALSE(IsRunAtLogonEnabled("/opt/korvel/KorvelUpdater"));
}

}  // namespace
}  // namespace korvel
