// The standard dialog buttons: size, captions and how they close their dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include "ui/widgets/TCancelButton.h"
#include "ui/widgets/TOKButton.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// Both buttons are children of the dialog, so the raw pointers stay valid exactly as long as it
// lives.
class StandardButtonsTest : public test::UiTest {
 protected:
  void SetUp() override {
    test::UiTest::SetUp();
    dialog = std::make_unique<QDialog>();
    auto* row = new QHBoxLayout(dialog.get());
    ok = new TOKButton(dialog.get());
    cancel = new TCancelButton(dialog.get());
    row->addWidget(ok);
    row->addWidget(cancel);
    dialog->show();
    // The size checks need widgets the layout has already sized, so the dialog must be on screen
    // first. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  std::unique_ptr<QDialog> dialog;
  TOKButton* ok = nullptr;
  TCancelButton* cancel = nullptr;
};

TEST_F(StandardButtonsTest, CaptionsAndStandardSize) {
  EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
  EXPECT_EQ(cancel->text(), QStringLiteral("&Cancel"));
  EXPECT_GE(ok->width(), 84);
  EXPECT_GE(ok->height(), 24);
  ok->setText(QStringLiteral("&Speichern und schließen"));
  // The size hint follows the text at once, while width() changes only when the layout next runs.
  EXPECT_GT(ok->sizeHint().width(), 84) << "a long caption widens the button";
}

TEST_F(StandardButtonsTest, OkAcceptsAndCancelRejects) {
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Accepting hid the dialog, so it is shown again before the second click.
  dialog->show();
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(StandardButtonsTest, EscapePressesCancel) {
  QSignalSpy pressed(cancel, &QPushButton::clicked);
  // Rejected is 0, also the result of a new dialog; starting from Accepted makes the later check
  // meaningful.
  dialog->setResult(QDialog::Accepted);
  // QDialog alone answers Escape with reject() and clicks no button, so one click counted shows
  // that the key went through cancel.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace korvel
