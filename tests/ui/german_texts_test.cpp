// Every caption of the windows and dialogs, built in English and again under --language=de: a
// text that reads the same in both is an English text whose German catalogue entry is missing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/TKorvelApplication.h"
#include "common/ChooseLanguage.h"
#include "common/MoCatalogue.h"
#include "common/ParametersParser.h"
#include "common/Translate.h"
#include "config/AppContext.h"
#include "servers/TKorvelServer.h"
#include "ui/TfrmMain.h"
#include "ui/applications/TFrApplicationHeader.h"
#include "ui/applications/TKvlAppFrame.h"
#include "ui/dialogs/TFrmChooseLanguage.h"
#include "ui/dialogs/TFrmProxyAuthentication.h"
#include "ui/dialogs/TfrmConfiguration.h"
#include "ui/dialogs/TfrmFirewall.h"
#include "ui/dialogs/TfrmWelcome.h"
#include "ui/tray/TfrmPopupManager.h"
#include "support/ServerOffering.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// Names the system never translates: product, channels, the applications of the fixture, the
// window's caption before creation replaces it, and the language dialog's English names of
// the languages.
// Languages are offered under their own names, whatever the language of the dialog.
const char* const kProperNames[] = {"KORVEL Connect", "Korvel Updater", "Connect-Beta", "Connect",
                                    "Designer",       "Viewer",         "English",      "Deutsch"};

// Caption texts by "widget path/property".
using TCaptions = std::map<std::string, std::string>;

// Builds the key from the root down to the object, with a slash after each step. A step without an
// object name becomes class and position among its siblings, such as "QLabel#2" for the third
// child. The keys match between the two language builds as long as both create their children in
// the same order.
std::string PathOf(const QObject* object, const QObject* root) {
  std::string path;
  // Stops at the parent of the root, so the root's own name is part of the path. For a root
  // without a parent that is the null at the end of the chain.
  for (const QObject* o = object; o != nullptr && o != root->parent(); o = o->parent()) {
    std::string name = o->objectName().toStdString();
    if (name.empty()) {
      // An unnamed object without a parent has no siblings to count; indexOf then gives -1, which
      // is the same in both builds.
      const QObjectList siblings = o->parent() != nullptr ? o->parent()->children() : QObjectList();
      name = std::string(o->metaObject()->className()) + "#" + std::to_string(siblings.indexOf(const_cast<QObject*>(o)));
    }
    path = name + "/" + path;
  }
  return path;
}

// Gathers what the user can read in the window and its descendants. Widgets that are none of the
// listed types still contribute their tool tip.
void Collect(QWidget* window, TCaptions& captions) {
  auto add = [&](const QObject* object, const char* property, const QString& text) {
    // Blank texts get no entry. A later text under the same key replaces the earlier one, so a
    // menu's own title wins over its window title.
    if (!text.trimmed().isEmpty()) captions[PathOf(object, window) + property] = text.toStdString();
  };
  // findChildren returns descendants without the window itself, so the window is put in first.
  std::vector<QWidget*> widgets{window};
  for (QWidget* child : window->findChildren<QWidget*>()) widgets.push_back(child);
  for (QWidget* widget : widgets) {
    if (widget->isWindow()) add(widget, "title", widget->windowTitle());
    add(widget, "toolTip", widget->toolTip());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(label, "text", label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button, "text", button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) add(group, "title", group->title());
    if (auto* menu = qobject_cast<QMenu*>(widget)) add(menu, "title", menu->title());
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
      // The temporary string lives until add() has returned, and add() copies it into the key, so
      // passing its c_str() is sound here.
      for (int i = 0; i < tabs->count(); ++i) add(tabs, ("tab" + std::to_string(i)).c_str(), tabs->tabText(i));
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
      for (int i = 0; i < tree->headerItem()->columnCount(); ++i) {
        add(tree, ("column" + std::to_string(i)).c_str(), tree->headerItem()->text(i));
      }
    }
  }
  // Actions are not widgets and the search above misses them, yet they hold the texts of the menu
  // entries and tool bar buttons.
  for (QAction* action : window->findChildren<QAction*>()) {
    add(action, "text", action->text());
    add(action, "toolTip", action->toolTip());
  }
}

// Whether a text is only names, numbers and punctuation.
bool NeedsNoTranslation(std::string text) {
  // The order of the names matters: "Connect-Beta" has to go before "Connect", or "-Beta" would
  // remain and count as a word to translate.
  for (const char* name : kProperNames) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) text.erase(at, std::strlen(name));
  }
  return !QString::fromStdString(text).contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

// Language, start flags and message texts are shared by the whole test program, so these tests
// switch them for their own use and put them back afterwards.
class GermanTextsTest : public test::UiTest {
 protected:
  void TearDown() override {
    // The message texts are built in the language that is active at that moment, so the reset has
    // to come before the rebuild. Otherwise German texts would remain for the tests that follow.
    ResetTranslationForTesting();
    BuildMessageTexts();
    test::UiTest::TearDown();
  }

  // The captions of the window that build makes, in English and in German.
  std::pair<TCaptions, TCaptions> BothLanguages(const std::function<std::unique_ptr<QWidget>()>& build) {
    std::pair<TCaptions, TCaptions> result;
    // The empty string stands for a start without a language argument and fills the first map.
    // German comes last, which the check after the loop relies on.
    for (const char* language : {"", "de"}) {
      std::vector<std::string> arguments{"--AUTOREFRESH_OFF", "--KVL_INTERNALUSER"};
      if (*language != '\0') arguments.push_back(std::string("--language=") + language);
      // The order counts: the flags and the language are worked out from the arguments, the
      // message texts from the language, and the window takes its captions from both catalogue and
      // message texts while it is built.
      TParametersParser::ReplaceForTesting(arguments);
      ResetStartFlagsForTesting();
      ResetTranslationForTesting();
      InitTranslation("", *language == '\0');
      BuildMessageTexts();
      std::unique_ptr<QWidget> window = build();
      window->show();
      Collect(window.get(), *language == '\0' ? result.first : result.second);
    }
    // Without the catalogue the German pass would show English throughout and report caption after
    // caption; this names the cause.
    EXPECT_EQ(CurrentLanguage(), "de") << "no German catalogue beside the tests";
    return result;
  }

  void ExpectAllTranslated(const std::function<std::unique_ptr<QWidget>()>& build) {
    const auto [english, german] = BothLanguages(build);
    // An empty map would let the loop below pass without comparing anything.
    EXPECT_FALSE(english.empty());
    TMoCatalogue catalogue;
    ASSERT_TRUE(catalogue.LoadFromFile(CataloguePath("de")));
    for (const auto& [key, text] : english) {
      const auto translated = german.find(key);
      // A caption is in order if its text differs between the languages or consists of names and
      // numbers. One without a German counterpart under the same key cannot be compared and is
      // passed over.
      if (translated == german.end() || translated->second != text || NeedsNoTranslation(text)) continue;
      // Some words read the same in German ("&OK"): their entry says so. Any other text is
      // either missing from the catalogue or shown without being translated.
      const std::string* entry = catalogue.Find(text);
      // "&OK" passes when its entry is also "&OK". An entry with another text means the window did
      // not use the translation; no entry means the catalogue lacks it. The message tells the two
      // apart.
      EXPECT_TRUE(entry != nullptr && *entry == text)
          << key << ": \"" << text << "\" is shown in English (" << (entry ? "not translated" : "no German text") << ")";
    }
  }
};

TEST_F(GermanTextsTest, TheDialogs) {
  ExpectAllTranslated([] { return std::make_unique<TfrmWelcome>(); });
  ExpectAllTranslated([] { return std::make_unique<TfrmFirewall>(); });
  ExpectAllTranslated([] { return std::make_unique<TFrmProxyAuthentication>("proxy.example:3128"); });
  ExpectAllTranslated([] { return std::make_unique<TFrmChooseLanguage>(LanguageChoicesFor({"en", "de"}, "")); });
  ExpectAllTranslated([] {
    // The flag selects the form of the dialog with "&Next" in place of the usual button text. It
    // is set inside the builder, which runs once per language.
    AppContext::Configuration().FirstRun = true;
    return std::make_unique<TfrmConfiguration>();
  });
}

TEST_F(GermanTextsTest, TheConfigurationWithItsServerPanel) {
  // The dialog is given a pointer to this list, so the list is declared outside the builder and
  // outlives the dialogs of both passes.
  std::vector<std::unique_ptr<TKorvelServer>> servers;
  servers.push_back(test::ServerOffering("Connect", {"Designer"}));
  TConfiguredApplication entry;
  entry.Name = "Designer";
  AppContext::Configuration().AddApplications({entry});
  ExpectAllTranslated([&] {
    AppContext::Configuration().FirstRun = false;
    auto dialog = std::make_unique<TfrmConfiguration>();
    dialog->SetKorvelServersList(&servers);
    return dialog;
  });
}

TEST_F(GermanTextsTest, TheMainWindowItsTrayMenuAndThePopup) {
  ExpectAllTranslated([] { return std::make_unique<TfrmMain>(); });
  ExpectAllTranslated([] {
    // The text has to be fetched inside the builder. Taken beforehand, it would be the same in
    // both passes and look untranslated.
    return std::make_unique<TfrmPopupManager>(QString::fromStdString(MessageTexts().NewsAndUpdatesAvailable));
  });
}

TEST_F(GermanTextsTest, TheApplicationFrames) {
  TKorvelApplication application;
  application.Name = "Designer";
  ExpectAllTranslated([&] {
    auto frame = std::make_unique<TKvlAppFrame>(application, nullptr);
    // Runs before the captions are gathered, so that texts set by this step are compared as well.
    frame->InitializeControls();
    return frame;
  });
  ExpectAllTranslated([] { return std::make_unique<TFrApplicationHeader>(); });
}

}  // namespace
}  // namespace korvel
