/*
 * Puts English captions on a window, runs TranslateForm over it and compares the texts read back
 * with a fixed list. The language is process-wide state chosen from the command-line parameters: a
 * test replaces those, resets the translation, initialises it and only then translates the form.
 * Repeated passes over one form show that the English source text is still known after the visible
 * caption has changed.
 */
#include "ui/dialogs/TranslateForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "common/ParametersParser.h"
#include "common/Translate.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// A form with one caption of every kind TranslateForm knows.
struct Form {
  // All widgets and the action end up as children of window, the tab page through addTab(), so
  // window deletes them and the raw pointers need no clean-up.
  Form() {
    window.setWindowTitle("Configuration");
    label = new QLabel("Temporary file location", &window);
    button = new QPushButton("&Save", &window);
    button->setToolTip("Clear cache");
    tabs = new QTabWidget(&window);
    tabs->addTab(new QWidget(), "&News");
    tree = new QTreeWidget(&window);
    tree->setHeaderLabels({"Subject", "Date"});
    action = new QAction("&Refresh", &window);
    // A caption that both expected lists leave as it is.
    name = new QLabel("Designer", &window);
  }
  // The lists are compared by position, so a caption added here needs its text at the same place
  // in each expected list.
  std::vector<QString> Texts() const {
    return {window.windowTitle(), label->text(),          button->text(),        button->toolTip(),
            tabs->tabText(0),     tree->headerItem()->text(0), tree->headerItem()->text(1), action->text(),
            name->text()};
  }
  QWidget window;
  QLabel* label;
  QPushButton* button;
  QTabWidget* tabs;
  QTreeWidget* tree;
  QAction* action;
  QLabel* name;
};

class TranslateFormTest : public test::UiTest {
 protected:
  // The chosen language would otherwise carry over into the next test of the same process.
  void TearDown() override {
    ResetTranslationForTesting();
    test::UiTest::TearDown();
  }
};

TEST_F(TranslateFormTest, TranslatesEveryCaptionOnceFromItsEnglishText) {
  TParametersParser::ReplaceForTesting({"--AUTOREFRESH_OFF", "--language=de"});
  ResetTranslationForTesting();
  InitTranslation();
  ASSERT_EQ(CurrentLanguage(), "de");
  Form form;
  const std::vector<QString> german = {"Konfiguration", "Speicherort für temporäre Dateien",
                                       "&Speichern",    "Zwischenspeicher leeren",
                                       "&Neuigkeiten",  "Betreff",
                                       "Datum",         "&Aktualisieren",
                                       "Designer"};
  TranslateForm(&form.window);
  EXPECT_EQ(form.Texts(), german);
  TranslateForm(&form.window);
  EXPECT_EQ(form.Texts(), german) << "a second pass in the same language changes nothing";

  // In another language a second pass starts from the English texts, not from the German ones.
  const std::vector<QString> english = {"Configuration", "Temporary file location", "&Save", "Clear cache",
                                        "&News", "Subject", "Date", "&Refresh", "Designer"};
  TParametersParser::ReplaceForTesting({"--AUTOREFRESH_OFF", "--language=en"});
  ResetTranslationForTesting();
  InitTranslation();
  // English chosen by parameter counts as an active translation. The form still shows German here,
  // so the next pass has real work to do.
  ASSERT_TRUE(TranslationActive());
  TranslateForm(&form.window);
  EXPECT_EQ(form.Texts(), english);
}

TEST_F(TranslateFormTest, WithoutTranslationNothingChanges) {
  ResetTranslationForTesting();
  InitTranslation("", true);
  Form form;
  // Read from the form before the pass, so before is compared with after and no list of texts is
  // needed.
  const std::vector<QString> english = form.Texts();
  TranslateForm(&form.window);
  EXPECT_EQ(form.Texts(), english);
}

}  // namespace
}  // namespace korvel
