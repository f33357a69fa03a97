/*
 * Exercises the translation code against catalogues placed in a program folder below the test
 * root: which language is picked, what is stored for it and what text comes out. A test in the
 * first fixture installs catalogues, then calls InitTranslation or GetLanguage and reads the
 * outcome through TranslateText, CurrentLanguage and the settings store. The active translation,
 * program folder, chooser, presenter and parsed parameters outlive a test, so TearDown puts them
 * back. The second fixture checks the list of choices, whose preselection depends on the
 * remembered code and the locale variables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ChooseLanguage.h"
#include "common/MessageDialogs.h"
#include "common/ParametersParser.h"
#include "common/TRecordingPresenter.h"
#include "common/Translate.h"
#include "common/catalogue_test_helpers.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// Stands in for the language dialog: records what it was offered and answers with a code.
class TFakeChooser : public TLanguageChooser {
 public:
  explicit TFakeChooser(std::string answer) : m_answer(std::move(answer)) {}
  std::string ChooseLanguage(const std::vector<TLanguageChoice>& choices) override {
    // Each call adds one entry, even for an equal list, so the size of Offers is the number of
    // times the user would have been asked.
    Offers.push_back(choices);
    // The answer is returned whether or not it was among the choices; the test with twelve
    // languages relies on that.
    return m_answer;
  }
  std::vector<std::vector<TLanguageChoice>> Offers;

 private:
  std::string m_answer;
};

// Keeps the order and drops the captions, so that one comparison checks both which languages were
// offered and their sequence.
std::vector<std::string> Codes(const std::vector<TLanguageChoice>& choices) {
  std::vector<std::string> codes;
  for (const auto& choice : choices) codes.push_back(choice.Code);
  return codes;
}

class TranslateTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    m_program = Root() / "install-a";
    SetProgramFolderForTesting(m_program.string());
    // An empty parameter list keeps a language option from deciding the result unless the test
    // sets one itself.
    TParametersParser::ReplaceForTesting({});
  }
  void TearDown() override {
    ResetTranslationForTesting();
    SetProgramFolderForTesting("");
    // Installing null leaves no chooser at all, the state the test of the dialog steps starts
    // from.
    InstallLanguageChooser(nullptr);
    InstallMessagePresenter(nullptr);
    TParametersParser::ResetForTesting();
  }

  // Without a text of its own, a catalogue translates "News" to a string that tells the language:
  // "de" gives "News-de".
  void Catalogue(const std::string& language, const std::string& newsText = "") {
    test::InstallCatalogue(m_program, language,
                           {{"News", newsText.empty() ? "News-" + language : newsText}});
  }
  // The test shares ownership with the installed chooser, so it can read Offers after the
  // translation code has used it.
  std::shared_ptr<TFakeChooser> Chooser(const std::string& answer) {
    auto chooser = std::make_shared<TFakeChooser>(answer);
    InstallLanguageChooser(chooser);
    return chooser;
  }
  // No value means nothing was stored; an empty string means that "no language" was stored. Tests
  // below depend on the difference.
  std::optional<std::string> Remembered(const std::string& folder) {
    return TSettingsStore::User().ReadString(kLanguageKey, folder);
  }
  // Languages are stored under the program folder with a trailing slash, although the folder is
  // set without one.
  std::string ProgramKey() const { return m_program.string() + "/"; }

  std::filesystem::path m_program;
};

TEST_F(TranslateTest, TextsPassThroughWhenOffExceptForLineBreaksAndTabs) {
  Catalogue("de", "Neuigkeiten");
  // A German catalogue is on disk, but translation starts only with InitTranslation, so the texts
  // below stay English.
  EXPECT_FALSE(TranslationActive());
  EXPECT_EQ(TranslateText("News"), "News");
  // The input holds a backslash followed by a letter, not a control character: \n becomes CR LF
  // and \t a single tab.
  EXPECT_EQ(TranslateText("First\\nSecond\\tcolumn"), "First\r\nSecond\tcolumn");
  // A backslash before any other letter, or at the very end, is ordinary text and stays.
  EXPECT_EQ(TranslateText("back\\slash \\x\\"), "back\\slash \\x\\");
  EXPECT_EQ(TranslateText(""), "");
}

TEST_F(TranslateTest, CommandLineLanguageWinsAndLeavesRememberedValueAlone) {
  Catalogue("de", "Neuigkeiten");
  Catalogue("fr", "Nouvelles");
  SaveLanguage("fr");
  // The blanks around the value are dropped, so this selects "de". The stored value and the
  // chooser both say "fr", which leaves the command line as the only source of German.
  TParametersParser::ReplaceForTesting({"--language= de "});
  auto chooser = Chooser("fr");

  InitTranslation();

  EXPECT_TRUE(TranslationActive());
  EXPECT_EQ(CurrentLanguage(), "de");
  EXPECT_EQ(TranslateText("News"), "Neuigkeiten");
  EXPECT_EQ(TranslateText("Not in the catalogue"), "Not in the catalogue");
  EXPECT_EQ(Remembered(ProgramKey()), "fr");
  EXPECT_TRUE(chooser->Offers.empty());
}

TEST_F(TranslateTest, SpanishIsNeverOfferedSoTheOnlyOtherLanguageIsTakenWithoutAsking) {
  Catalogue("de", "Neuigkeiten");
  Catalogue("es", "Noticias");
  // The chooser would answer "es", so German as the result also shows that its answer was not
  // used.
  auto chooser = Chooser("es");

  EXPECT_EQ(ListAvailableLanguages(), std::vector<std::string>{"de"});
  InitTranslation();

  EXPECT_EQ(CurrentLanguage(), "de");
  EXPECT_EQ(TranslateText("News"), "Neuigkeiten");
  EXPECT_TRUE(chooser->Offers.empty());
  // A language taken without a question is remembered just like a chosen one.
  EXPECT_EQ(Remembered(ProgramKey()), "de");
}

TEST_F(TranslateTest, SeveralLanguagesAreOfferedWithEnglishFirstAndTheChoiceRemembered) {
  Catalogue("fr", "Nouvelles");
  Catalogue("de", "Neuigkeiten");
  // The catalogues were made as fr, de; the offer is expected as en, de, fr, so it does not follow
  // the order of creation. English needs no catalogue to be offered.
  auto chooser = Chooser("fr");

  InitTranslation();

  ASSERT_EQ(chooser->Offers.size(), 1u);
  const auto& offer = chooser->Offers[0];
  EXPECT_EQ(Codes(offer), (std::vector<std::string>{"en", "de", "fr"}));
  EXPECT_EQ(offer[0].Caption, "English");
  EXPECT_EQ(offer[1].Caption, "Deutsch");
  EXPECT_EQ(offer[2].Caption, "Français");
  EXPECT_EQ(TranslateText("News"), "Nouvelles");
  EXPECT_EQ(Remembered(ProgramKey()), "fr");

  // The next start takes the remembered value without asking; forcing asks again.
  ResetTranslationForTesting();
  InitTranslation();
  EXPECT_EQ(chooser->Offers.size(), 1u);
  EXPECT_EQ(CurrentLanguage(), "fr");
  // The first argument asks again in spite of a remembered value, the second permits the dialog.
  EXPECT_EQ(GetLanguage(true, true), "fr");
  EXPECT_EQ(chooser->Offers.size(), 2u);
}

TEST_F(TranslateTest, AnEnglishCatalogueIsNotDoubledAndOnlyTenLanguagesAreOffered) {
  const std::vector<std::string> twelve{"af", "ar", "bg", "cs", "da", "de",
                                        "el", "en", "fi", "fr", "hu", "it"};
  for (const auto& code : twelve) Catalogue(code);
  EXPECT_EQ(ListAvailableLanguages(), twelve);
  auto chooser = Chooser("it");

  // The answer "it" is twelfth and lies beyond the ten offered, yet it is returned: the chooser's
  // answer is not checked against the offer.
  EXPECT_EQ(GetLanguage(false, true), "it");

  ASSERT_EQ(chooser->Offers.size(), 1u);
  // English has a catalogue here and keeps its place between "el" and "fi" instead of being put in
  // front. The first ten end at "fr", which leaves out "hu" and "it".
  EXPECT_EQ(Codes(chooser->Offers[0]),
            std::vector<std::string>(twelve.begin(), twelve.begin() + 10));
}

TEST_F(TranslateTest, DialogStepsNeedAChooserAndPermission) {
  Catalogue("de");
  Catalogue("fr");
  // No chooser installed: nobody can be asked, so no language and nothing stored.
  EXPECT_EQ(GetLanguage(false, true), "");
  EXPECT_FALSE(Remembered(ProgramKey()).has_value());
  auto chooser = Chooser("de");
  // Two languages and a chooser are present, but the second argument forbids the dialog, so the
  // question stays open.
  EXPECT_EQ(GetLanguage(false, false), "");
  EXPECT_TRUE(chooser->Offers.empty());
  // No catalogue at all: the empty choice is remembered as such.
  std::filesystem::remove_all(m_program / "locale");
  EXPECT_EQ(GetLanguage(false, true), "");
  EXPECT_TRUE(chooser->Offers.empty());
  // This comparison would fail for a missing value, so it proves that an empty string was really
  // stored.
  EXPECT_EQ(Remembered(ProgramKey()), "");
  InitTranslation();
  EXPECT_FALSE(TranslationActive());
}

TEST_F(TranslateTest, EachInstallationFolderKeepsItsOwnLanguage) {
  const auto second = Root() / "install-b";
  SaveLanguage("de");
  SetProgramFolderForTesting(second.string());
  SaveLanguage("fr");
  // No catalogue is installed in this test: a remembered code is returned without a look at
  // whether its catalogue exists.
  EXPECT_EQ(GetLanguage(false, false), "fr");
  SetProgramFolderForTesting(m_program.string());
  EXPECT_EQ(GetLanguage(false, false), "de");
  EXPECT_EQ(Remembered(second.string() + "/"), "fr");
}

TEST_F(TranslateTest, TranslationOffReadsAndWritesNothing) {
  Catalogue("de");
  Catalogue("fr");
  auto chooser = Chooser("de");
  const std::string settingsFile = TSettingsStore::User().FilePath();

  InitTranslation("", true);
  // The second argument switches translation off and wins even over a language passed explicitly.
  InitTranslation("fr", true);

  EXPECT_FALSE(TranslationActive());
  EXPECT_TRUE(chooser->Offers.empty());
  // The store has no file until something is written, so its absence shows that neither call saved
  // a language.
  EXPECT_FALSE(std::filesystem::exists(settingsFile));
  EXPECT_EQ(TranslateText("News"), "News");
}

TEST_F(TranslateTest, ForcedLanguageIsRememberedAndUsed) {
  Catalogue("fr", "Nouvelles");
  InitTranslation("fr");
  EXPECT_EQ(TranslateText("News"), "Nouvelles");
  // A language passed to InitTranslation is stored, unlike one from the command line.
  EXPECT_EQ(Remembered(ProgramKey()), "fr");
}

TEST_F(TranslateTest, DamagedCataloguesAndPathLikeCodesAreIgnored) {
  Catalogue("de");
  // The name and place are right and only the content is wrong, so listing the languages has to
  // look into the file.
  test::WriteTextFile(m_program / "locale/fr/LC_MESSAGES/default.mo", "not a catalogue");
  EXPECT_EQ(ListAvailableLanguages(), std::vector<std::string>{"de"});

  // A language code from outside never leads the lookup out of the locale folder.
  test::InstallCatalogue(Root(), "elsewhere", {{"News", "Hijacked"}});
  // From the program's locale folder this path leads to the catalogue just installed below the
  // root. The file exists, so the empty result comes from refusing the code.
  EXPECT_EQ(CataloguePath("../../locale/elsewhere"), "");
  EXPECT_EQ(CataloguePath("de/../fr"), "");
  TParametersParser::ReplaceForTesting({"--language=../../locale/elsewhere"});
  InitTranslation();
  EXPECT_EQ(TranslateText("News"), "News");

  // A regional code without its own catalogue uses its base language.
  ResetTranslationForTesting();
  TParametersParser::ReplaceForTesting({"--language=de_AT"});
  InitTranslation();
  // "de_AT" has no folder, so "de" is tried, whose text is the helper's default.
  EXPECT_EQ(TranslateText("News"), "News-de");
}

TEST_F(TranslateTest, TranslationsWithOtherPlaceholdersAreNotUsed) {
  // A translation must carry the placeholders of its source. The first entry merely moves %s and
  // is used; the second adds %d and the third turns %d into %s, so both fall back to English. In
  // the fourth, %% is a literal percent sign and %s matches.
  test::InstallCatalogue(m_program, "de",
                         {{"Cannot run setup in %s", "Setup in %s kann nicht gestartet werden"},
                          {"Validation of %s has been cancelled.", "Prüfung von %s (%d) abgebrochen."},
                          {"Applications (%d)", "Anwendungen (%s)"},
                          {"Done: 100%% of %s", "Fertig: 100%% von %s"}});
  InitTranslation("de");
  EXPECT_EQ(TranslateText("Cannot run setup in %s"), "Setup in %s kann nicht gestartet werden");
  EXPECT_EQ(TranslateText("Validation of %s has been cancelled."), "Validation of %s has been cancelled.");
  EXPECT_EQ(TranslateText("Applications (%d)"), "Applications (%d)");
  EXPECT_EQ(TranslateText("Done: 100%% of %s"), "Fertig: 100%% von %s");
}

TEST_F(TranslateTest, ResetLanguageForgetsTheChoiceAndSaysSoInBothLanguages) {
  test::InstallCatalogue(
      m_program, "de",
      {{"The language has been reset. Restart the application to apply this change.",
        "Die Sprache wurde zurückgesetzt."},
       {"Language reset", "Sprache zurückgesetzt"}});
  auto presenter = std::make_shared<TRecordingPresenter>();
  InstallMessagePresenter(presenter);
  InitTranslation("de");

  // False forgets the language silently, true also shows the message. InitTranslation("de") stored
  // the value that disappears here.
  ResetLanguage(false);
  EXPECT_FALSE(Remembered(ProgramKey()).has_value());
  EXPECT_EQ(presenter->Count(), 0u);

  SaveLanguage("de");
  ResetLanguage(true);
  EXPECT_FALSE(Remembered(ProgramKey()).has_value());
  ASSERT_EQ(presenter->Count(), 1u);
  // The translation comes first, then an empty line, then the English text, so a user stranded in
  // a foreign language can still read it. The caption appears in the translation alone.
  EXPECT_EQ(presenter->Boxes()[0].Text,
            "Die Sprache wurde zurückgesetzt.\r\n\r\nThe language has been reset. Restart the "
            "application to apply this change.");
  EXPECT_EQ(presenter->Boxes()[0].Caption, "Sprache zurückgesetzt");
  EXPECT_EQ(CurrentLanguage(), "de");  // the language in use stays until the next start

  // Untranslated, the message is said once.
  ResetTranslationForTesting();
  // Nothing is stored any more, yet the message appears again: it does not depend on there being a
  // value to forget.
  ResetLanguage(true);
  ASSERT_EQ(presenter->Count(), 2u);
  EXPECT_EQ(presenter->Boxes()[1].Text,
            "The language has been reset. Restart the application to apply this change.");
  EXPECT_EQ(presenter->Boxes()[1].Caption, "Language reset");
}

class LanguageChoices : public test::HermeticTest {
 protected:
  void SetUp() override {
    // The desktop's own locale would otherwise preselect a language and make results differ
    // between machines.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) SetVariable(name, std::nullopt);
  }
  // The code of the choice that starts selected; empty when none does.
  static std::string Selected(const std::vector<TLanguageChoice>& choices) {
    std::string selected;
    for (const auto& choice : choices) {
      if (!choice.Selected) continue;
      // A failed EXPECT does not stop the loop, so with two selected choices the test fails and
      // the later code is returned.
      EXPECT_TRUE(selected.empty()) << "two choices selected";
      selected = choice.Code;
    }
    return selected;
  }
};

TEST_F(LanguageChoices, EachLanguageIsNamedInItselfElseInEnglish) {
  const auto choices = LanguageChoicesFor({"de", "xen_US", "nl_BE", "ru", "aa", "test"}, "");
  // Six codes give six choices: one without a name keeps its place with an empty caption, and
  // English is not added.
  ASSERT_EQ(choices.size(), 6u);
  EXPECT_EQ(choices[0].Caption, "Deutsch");
  EXPECT_EQ(choices[1].Caption, "") << "a pseudo-translation has no name";
  // A region with a name of its own is shown under that name, not under that of its base language.
  EXPECT_EQ(choices[2].Caption, "Vlaams");
  EXPECT_EQ(choices[3].Caption, "Русский");
  EXPECT_EQ(choices[4].Caption, "Afar") << "no own name known: the English one";
  EXPECT_EQ(choices[5].Caption, "");
}

TEST_F(LanguageChoices, TheLanguageInUseStartsSelected) {
  struct Case {
    std::string remembered;
    std::vector<std::pair<const char*, const char*>> environment;
    std::string selected;
  };
  // Blanks and case are ignored in a remembered code. From a variable, the charset and modifier
  // are cut off first: "de_DE.UTF-8" becomes "de_DE", which is not offered, and so "de", while
  // "fr_BE@euro" matches "fr_BE" directly. LC_MESSAGES goes before LANG, and of the LANGUAGE list
  // "en_GB:de" the first entry decides, giving "en".
  const std::vector<Case> cases = {
      {"de", {}, "de"},
      {" EN ", {{"LANG", "de_DE.UTF-8"}}, "en"},  // the remembered choice wins over the desktop
      {"de_AT", {}, "de"},                          // a region falls back to its language
      {"fr_BE", {}, "fr_BE"},                       // unless the region is offered itself
      {"it", {}, ""},                               // a language not offered selects nothing
      {"", {}, ""},
      {"", {{"LANG", "de_DE.UTF-8"}}, "de"},
      {"", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_BE@euro"}}, "fr_BE"},
      {"", {{"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "C.UTF-8"}}, ""},  // LC_ALL overrides, names none
      {"", {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "en_GB:de"}}, "en"},
      {"", {{"LANG", "POSIX"}}, ""},
  };
  for (const auto& c : cases) {
    // Variables stay set between rows; the LC_ALL of one row would otherwise override the LANG of
    // those after it.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) SetVariable(name, std::nullopt);
    for (const auto& [name, value] : c.environment) SetVariable(name, std::string(value));
    EXPECT_EQ(Selected(LanguageChoicesFor({"de", "en", "fr", "fr_BE"}, c.remembered)), c.selected)
        << "remembered '" << c.remembered << "'";
  }
}

}  // namespace
}  // namespace korvel
