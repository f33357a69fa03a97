/*
 * Checks that the table of message texts holds the English sources when no catalogue is loaded and
 * the German ones after loading the compiled catalogue. Texts are fetched when BuildMessageTexts
 * runs, so a change of language shows only after another build. The fixture points the program
 * folder into the temporary root, where the German test compiles its catalogue before
 * InitTranslation looks for it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/MessageTexts.h"
#include "common/ParametersParser.h"
#include "common/Translate.h"
#include "common/catalogue_test_helpers.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". An empty part would give the text's length plus one.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class MessageTextsTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    SetProgramFolderForTesting((Root() / "program").string());
    TParametersParser::ReplaceForTesting({});
  }
  void TearDown() override {
    // The translation must be dropped before the rebuild; the other way round the shared table
    // would keep German texts for whichever test runs next.
    ResetTranslationForTesting();
    BuildMessageTexts();
    SetProgramFolderForTesting("");
    TParametersParser::ResetForTesting();
  }
};

TEST_F(MessageTextsTest, UntranslatedTextsAreTheEnglishSourcesJoinedByABlankLine) {
  BuildMessageTexts();
  const TMessageTexts& texts = MessageTexts();
  EXPECT_EQ(texts.ApplicationTitle, "KORVEL Connect");
  EXPECT_EQ(texts.ConnectionFailed,
            "The attempt to connect to the server has failed.\r\n\r\nPlease check your Internet "
            "connection and try again. If you are connected and this problem still occurs, "
            "please contact Korvel support.");
  EXPECT_EQ(texts.ConnectionFailedNoNetwork,
            "The attempt to connect to the server has failed.\r\n\r\nPlease check your Internet "
            "connection and try again.");
  EXPECT_EQ(texts.StepCopyingFile, "Step 2/2: Copying  %s...");
  EXPECT_EQ(texts.ClearCacheQuestion,
            "This operation will delete the KORVEL Connect cache files in your temporary files "
            "location.\r\n\r\nWould you like to continue clearing out the cache?");
  EXPECT_EQ(texts.RestartElevatedQuestion,
            "This task requires administrator privileges. KORVEL Connect has to restart and you "
            "must log on using administrator account if required.\r\n\r\nAfter restart, please "
            "try again.");
  EXPECT_EQ(texts.CatalogueDownloadFailed, texts.PackageDownloadFailed);
  EXPECT_EQ(texts.InstanceRunning, texts.InstanceRunningInstall);
  for (const auto& [name, text] : texts.Entries()) {
    EXPECT_FALSE(text->empty()) << name;
    // A backslash here would mean that an escape such as \r\n ended up in the text as visible
    // characters instead of a line break.
    EXPECT_EQ(text->find('\\'), std::string::npos) << name;
  }
}

TEST_F(MessageTextsTest, AGermanUserSeesGermanTexts) {
  BuildMessageTexts();
  std::map<std::string, std::string> english;
  // The English texts are copied by value because the entries are pointers into a table, and the
  // comparison happens after the next build.
  for (const auto& [name, text] : MessageTexts().Entries()) english[name] = *text;
  const TMessageTexts& before = MessageTexts();

  const auto po = test::TestDataPath("").parent_path().parent_path().parent_path() / "locale" /
                  "de" / "LC_MESSAGES" / "default.po";
  ASSERT_TRUE(std::filesystem::exists(po)) << po;
  test::CompileCatalogue(po, Root() / "program/locale/de/LC_MESSAGES/default.mo");
  InitTranslation("de");
  BuildMessageTexts();
  const TMessageTexts& texts = MessageTexts();

  EXPECT_EQ(texts.ApplicationTitle, "KORVEL Connect");
  EXPECT_EQ(texts.NewsCaption, "Neuigkeiten");
  EXPECT_EQ(texts.ProxyConnectionFailed,
            "Die Verbindung über den Proxyserver konnte nicht hergestellt werden.\r\n\r\nBitte "
            "aktualisieren Sie die Inhalte und geben Sie die erforderliche Anmeldung für den "
            "Proxyserver an.");
  // One product name and one blank line show that the translated halves were joined once, with
  // nothing doubled or dropped.
  EXPECT_EQ(CountOf(texts.RestartElevatedQuestion, "KORVEL Connect"), 1);
  EXPECT_EQ(CountOf(texts.RestartElevatedQuestion, "\r\n\r\n"), 1);
  for (const auto& [name, text] : texts.Entries()) {
    // The title is the same in both languages, so the inequality below would fail for it.
    if (std::string(name) == "ApplicationTitle") continue;
    EXPECT_NE(*text, english[name]) << name << " has no German text";
    // Place holders must survive translation or filling them would go wrong.
    EXPECT_EQ(CountOf(*text, "%s"), CountOf(english[name], "%s")) << name;
    EXPECT_EQ(CountOf(*text, "%d"), CountOf(english[name], "%d")) << name;
  }
  // A reference from an earlier build stays valid and unchanged.
  EXPECT_EQ(before.NewsCaption, "News");
}

}  // namespace
}  // namespace korvel
