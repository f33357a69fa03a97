/*
 * Checks the language dialog from its list of choices to the code it returns. The choices come
 * from LanguageChoicesFor or are built by hand, and each fills one radio button in order. OK is
 * enabled once a button is checked, by a click or in advance, and Choice then gives that
 * language's code. Each test calls TestApplication first, since widgets need an application
 * object.
 */
#include "ui/dialogs/TFrmChooseLanguage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "support/ScopedRecordingPresenter.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

TEST(TFrmChooseLanguage, OkOnlyAfterAChoiceAndNoOtherWayOut) {
  test::TestApplication();
  // A remembered language that is no longer offered leaves the choice to the person.
  TFrmChooseLanguage dialog(LanguageChoicesFor({"en", "de", "fr"}, "it"));
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose language"));
  EXPECT_FALSE(dialog.btnOK->isEnabled());
  EXPECT_EQ(dialog.rbLang[1]->text(), QStringLiteral("Deutsch"));
  EXPECT_EQ(dialog.rbLang[1]->objectName(), QStringLiteral("rbLang01"));
  // Three languages fill buttons 0 to 2, so the fourth exists but is hidden.
  EXPECT_FALSE(dialog.rbLang[3]->isVisibleTo(&dialog));

  // reject is what the Escape key calls; the dialog must still be open after it and after close.
  dialog.reject();
  EXPECT_FALSE(dialog.close()) << "closing without a choice is refused";
  EXPECT_TRUE(dialog.isVisible());

  dialog.rbLang[2]->click();
  EXPECT_TRUE(dialog.btnOK->isEnabled());
  EXPECT_EQ(dialog.Choice(), "fr");
  dialog.btnOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  // The choice stays readable after the dialog has closed, which is when a caller asks for it.
  EXPECT_EQ(dialog.Choice(), "fr");
}

TEST(TFrmChooseLanguage, PreselectedChoiceCountsAsPickedAndOnlyTenAreOffered) {
  test::TestApplication();
  std::vector<TLanguageChoice> choices;
  // Twelve choices for ten buttons: c0 to c9 are shown, c10 and c11 are dropped, and c4 is marked
  // as chosen.
  for (int i = 0; i < 12; ++i)
    choices.push_back({"c" + std::to_string(i), "Lang" + std::to_string(i), i == 4});
  TFrmChooseLanguage dialog(choices);
  EXPECT_TRUE(dialog.btnOK->isEnabled());
  EXPECT_EQ(dialog.Choice(), "c4");
  EXPECT_TRUE(dialog.rbLang[4]->isChecked());
  EXPECT_EQ(dialog.rbLang[9]->text(), QStringLiteral("Lang9"));
  EXPECT_EQ(dialog.findChildren<QRadioButton*>().size(), 10);
}

TEST(TFrmChooseLanguage, LanguagesAreNamedInThemselvesWithTheCurrentOneChosen) {
  test::TestApplication();
  TFrmChooseLanguage dialog(LanguageChoicesFor({"de", "en"}, "de"));
  EXPECT_EQ(dialog.rbLang[0]->text(), QStringLiteral("Deutsch"));
  EXPECT_EQ(dialog.rbLang[1]->text(), QStringLiteral("English"));
  EXPECT_TRUE(dialog.rbLang[0]->isChecked());
  EXPECT_TRUE(dialog.btnOK->isEnabled()) << "OK takes the language in use at once";
  EXPECT_EQ(dialog.Choice(), "de");
}

TEST(TFrmChooseLanguage, TheGlobeNamesWhereItsPictureComesFrom) {
  test::TestApplication();
  // Takes the message box that the click raises, so the test can read its text instead of waiting
  // for a person.
  test::ScopedRecordingPresenter presenter;
  TFrmChooseLanguage dialog(LanguageChoicesFor({"en", "de"}, ""));
  dialog.show();
  EXPECT_EQ(dialog.imgGlobe->width(), 100);
  EXPECT_FALSE(dialog.imgGlobe->pixmap().isNull());
  QTest::mouseClick(dialog.imgGlobe, Qt::LeftButton);
  ASSERT_EQ(presenter->Count(), 1u);
  EXPECT_EQ(presenter->Boxes()[0].Text,
            "Globe drawn for KORVEL Connect; no outside image is used.");
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace korvel
