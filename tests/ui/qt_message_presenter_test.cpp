/*
 * Checks the message boxes and the folder question as Qt shows them: Windows-style flags in, ID
 * results out, with text, owner window and calling thread covered as well. Show and AskFolder
 * block until the dialog is closed, so each answer is queued on a timer first and then acts from
 * inside the dialog's own event loop.
 */
#include "ui/TQtMessagePresenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <thread>

#include "common/RecordingLogTarget.h"
#include "ui_test_support.h"

namespace korvel {
namespace {

// Answers the next box that opens: presses the given button, or Escape with NoButton.
// Also keeps the box's text as shown.
struct BoxAnswer {
  QMessageBox::StandardButton button = QMessageBox::NoButton;
  QString shownText;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* parent = nullptr;
  bool answered = false;

  // Call this before Show, which does not return until the box is answered. The timer keeps a
  // pointer to this object, so the object must live until then.
  void Arm() {
    QTimer::singleShot(0, [this]() { Try(); });
  }
  // Looks every 10 ms until a message box is the active modal window, then answers that one box
  // and stops. What the box shows is copied before it is answered, because the box may be gone
  // afterwards.
  void Try() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(10, [this]() { Try(); });
      return;
    }
    shownText = box->text();
    format = box->textFormat();
    icon = box->icon();
    parent = box->parentWidget();
    answered = true;
    if (button == QMessageBox::NoButton) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    } else {
      // The button must be one the style offers; for a button the box lacks, button() returns
      // null.
      box->button(button)->click();
    }
  }
};

class TQtMessagePresenterTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TestApplication(); }
  void TearDown() override {
    // A window left open could be picked up by the owner search of a later test.
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
  }
  TQtMessagePresenter presenter;
};

TEST_F(TQtMessagePresenterTest, ButtonsAndIconsFollowTheStyle) {
  struct Case {
    unsigned style;
    QMessageBox::StandardButton press;
    int expected;
    QMessageBox::Icon icon;
  };
  // NoButton stands for Escape, whose result depends on the buttons: OK alone gives IDOK, Yes and
  // No give IDNO, OK and Cancel give IDCANCEL.
  const Case cases[] = {
      {MB_OK | MB_ICONHAND, QMessageBox::Ok, IDOK, QMessageBox::Critical},
      {MB_OK | MB_ICONASTERISK, QMessageBox::NoButton, IDOK, QMessageBox::Information},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES, QMessageBox::Question},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO, QMessageBox::Question},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::NoButton, IDNO, QMessageBox::Question},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::Ok, IDOK, QMessageBox::Warning},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::Cancel, IDCANCEL, QMessageBox::Warning},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::NoButton, IDCANCEL, QMessageBox::Warning},
  };
  for (const Case& c : cases) {
    BoxAnswer answer;
    answer.button = c.press;
    answer.Arm();
    // MB_SETFOREGROUND is added to every style to show that an extra flag does not disturb the
    // choice of buttons and icon.
    EXPECT_EQ(presenter.Show(nullptr, "Text", "KORVEL Connect", c.style | MB_SETFOREGROUND),
              c.expected)
        << "style " << c.style << " button " << c.press;
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.icon, c.icon);
  }
}

TEST_F(TQtMessagePresenterTest, TextIsPlainWithLineBreaks) {
  BoxAnswer answer;
  answer.Arm();
  presenter.Show(nullptr, "<b>Korvel Draw</b>\r\n\r\nsecond", "KORVEL Connect", MB_OK);
  EXPECT_EQ(answer.format, Qt::PlainText) << "catalogue names must not be read as markup";
  // The tags stay visible as text, and each of the two CR LF pairs comes out as a single line
  // feed.
  EXPECT_EQ(answer.shownText, QStringLiteral("<b>Korvel Draw</b>\n\nsecond"));
}

TEST_F(TQtMessagePresenterTest, OwnerIsTheFirstUsableWindowFromTheActiveOne) {
  test::RecordingLogTarget* log = nullptr;
  {
    auto target = std::make_unique<test::RecordingLogTarget>();
    // Ownership moves to the log on the next line, so only this raw pointer is left for reading
    // the lines.
    log = target.get();
    AttachLogTarget(std::move(target));
  }
  EXPECT_EQ(presenter.FindOwner(), nullptr) << "no active window: the application owns the box";

  QWidget main;
  main.setWindowTitle(QStringLiteral("KORVEL Connect - 1.0.0.0"));
  main.show();
  QApplication::setActiveWindow(&main);
  presenter.SetMainForm(&main);
  EXPECT_EQ(presenter.FindOwner(), &main);

  // A modal dialog disables the main window; the dialog (not active here) is the next usable one.
  QWidget dialog;
  dialog.setWindowTitle(QStringLiteral("Configuration"));
  dialog.show();
  // The dialog is shown without being modal, so the main window is disabled by hand to get the
  // state a modal one would cause.
  main.setEnabled(false);
  EXPECT_EQ(presenter.FindOwner(), &dialog);

  // The input-method window is never an owner.
  dialog.setWindowTitle(QStringLiteral("Default IME"));
  // Neither window qualifies now: the main one is still disabled, and the other carries the
  // excluded title.
  EXPECT_EQ(presenter.FindOwner(), nullptr);
  // Copied out before the release, after which the raw pointer must not be used.
  const std::vector<std::string> lines = log->Texts();
  ReleaseLogTarget();

  // The last search: main window named, both windows looked at and passed over.
  ASSERT_GE(lines.size(), 6u);
  // The earlier searches wrote to the same log, so only the tail counts: two opening lines, then a
  // pair for each of the two windows.
  const std::vector<std::string> last(lines.end() - 6, lines.end());
  EXPECT_EQ(last[0], "--- GetTopAppWindowHandle");
  EXPECT_EQ(last[1].rfind("  AppWindowHandle: ", 0), 0u) << last[1];
  EXPECT_NE(last[2].find("\"KORVEL Connect - 1.0.0.0\""), std::string::npos) << last[2];
  EXPECT_EQ(last[2].rfind("  Handle: ", 0), 0u);
  EXPECT_EQ(last[3], "    Getting next window...");
  EXPECT_NE(last[4].find("\"Default IME\""), std::string::npos) << last[4];
  EXPECT_EQ(last[5], "    Getting next window...");
}

TEST_F(TQtMessagePresenterTest, BoxAskedForOnAWorkerThreadIsShownOnTheInterfaceThread) {
  BoxAnswer answer;
  answer.button = QMessageBox::Yes;
  answer.Arm();
  int result = 0;
  std::thread worker(
      [&]() { result = presenter.Show(nullptr, "Question", "KORVEL Connect", MB_YESNO); });
  // The worker waits for a box that only this thread can show, so events are processed before the
  // join. The result is read after it.
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return answer.answered; }));
  worker.join();
  EXPECT_EQ(result, IDYES);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The folder question as a person answers it: the proposed folder is shown and can be changed;
// OK gives the folder in the field, Cancel gives nothing.
TEST(TQtMessagePresenterFolder, ShowsTheProposedFolderAndReturnsWhatThePersonLeavesInIt) {
  test::TestApplication();
  const struct {
    const char* Name;
    QString Typed;  // null: left as proposed
    bool Accept;
    std::string Expected;
  } cases[] = {
      {"accepted as proposed", QString(), true, "/home/someone/.local/share/Beam Designer"},
      {"another folder typed", QStringLiteral("  /opt/beam  "), true, "/opt/beam"},
      {"cancelled", QStringLiteral("/opt/beam"), false, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    QString shown;
    QString text;
    // Held in a named function object so that it can queue itself again. It refers to variables of
    // this pass of the loop, so it has to finish before the pass ends.
    const std::function<void()> answer = [&]() {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // The object name is checked too, so that another modal dialog is not answered by mistake.
      if (dialog == nullptr || dialog->objectName() != QStringLiteral("KorvelFolderDialog")) {
        QTimer::singleShot(10, answer);
        return;
      }
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("KorvelFolderEdit"));
      ASSERT_NE(edit, nullptr);
      shown = edit->text();
      // Joins the text of all labels, so the comparison below also fails if the dialog shows any
      // wording beyond the question.
      for (auto* label : dialog->findChildren<QLabel*>()) text += label->text();
      // A null string leaves the field alone, which differs from typing an empty one.
      if (!row.Typed.isNull()) edit->setText(row.Typed);
      row.Accept ? dialog->accept() : dialog->reject();
    };
    QTimer::singleShot(0, answer);
    TQtMessagePresenter presenter;
    const std::string chosen =
        presenter.AskFolder("Install Beam Designer 2.0 into this folder:", "KORVEL Connect",
                            "/home/someone/.local/share/Beam Designer");
    // The typed "  /opt/beam  " comes back as "/opt/beam", without its outer blanks. In the
    // cancelled case the typed folder is discarded and the result is empty.
    EXPECT_EQ(chosen, row.Expected);
    EXPECT_EQ(shown.toStdString(), "/home/someone/.local/share/Beam Designer");
    EXPECT_EQ(text.toStdString(), "Install Beam Designer 2.0 into this folder:");
  }
}

}  // namespace
}  // namespace korvel
