/*
 * Puts message boxes and a folder question on screen for callers on any thread. Each public call
 * either runs its "Here" counterpart directly or sends it to the interface thread and waits, so
 * widgets are touched on that thread only. Owners travel as void* made from a QWidget*, and
 * ShowHere checks that the window still exists before using it. Box styles come in as MB_ flags
 * and answers go back as ID codes.
 */
#include "ui/TQtMessagePresenter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#include "common/KvlLogging.h"
#include "common/MessageDialogs.h"
#include "common/THeadlessPresenter.h"
#include "common/Translate.h"

namespace korvel {

namespace {

// Titles and class names longer than this are cut; they are only logged and compared.
constexpr int kMaxTextLength = 20000;

// The address as a decimal number, used in log lines only.
std::string Handle(const void* window) {
  return std::to_string(reinterpret_cast<quintptr>(window));
}

// The limit counts UTF-16 units of the QString, not bytes of the returned UTF-8 string.
std::string Cut(const QString& text) { return text.left(kMaxTextLength).toStdString(); }

// Without an application object there is no other thread to hand over to, so the caller counts as
// the interface thread. The test also prevents a deadlock: a blocking queued call to one's own
// thread would wait for itself.
bool OnInterfaceThread() {
  return QCoreApplication::instance() == nullptr ||
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Boxes arrive with the core's line breaks ("\r\n"); Qt wants plain '\n'.
QString DisplayText(const std::string& text) {
  QString result = QString::fromStdString(text);
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result;
}

// Compares addresses without dereferencing the argument, so a pointer to a widget already
// destroyed may be passed in.
bool IsLiveTopLevel(const QWidget* widget) {
  if (widget == nullptr) return false;
  for (const QWidget* candidate : QApplication::topLevelWidgets()) {
    if (candidate == widget) return true;
  }
  return false;
}

}  // namespace

// The window's properties are read before the liveness check, so the pointer must be null or refer
// to a widget that still exists.
bool TQtMessagePresenter::IsUsableOwnerWindow(const QWidget* window) {
  if (window == nullptr || !window->isEnabled()) return false;
  const QString title = window->windowTitle().left(kMaxTextLength);
  if (title == QStringLiteral("Default IME")) return false;
  // A widget that is being deleted has already left QApplication's top-level list.
  return IsLiveTopLevel(window);
}

// The local result can be captured by reference because the caller is blocked until the search has
// finished. The interface thread must be processing events, or the wait does not end.
void* TQtMessagePresenter::FindOwner() {
  if (OnInterfaceThread()) return FindOwnerHere();
  void* owner = nullptr;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [this, &owner]() { owner = FindOwnerHere(); },
      Qt::BlockingQueuedConnection);
  return owner;
}

void* TQtMessagePresenter::FindOwnerHere() {
  LogInfo("--- GetTopAppWindowHandle");
  // m_mainForm is a QPointer and turns null when the window is destroyed, so this cannot log a
  // stale window.
  if (m_mainForm) {
    LogInfoFmt("  AppWindowHandle: %s", Handle(m_mainForm.data()));
  } else {
    LogInfo("  Application has no MainForm");
  }
  try {
    // Under a plain QCoreApplication there are no widgets, so the search ends before it asks
    // QApplication for any window.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    QWidget* active = QApplication::activeWindow();
    // Other visible windows are not considered when none of ours is active; the box then has no
    // owner.
    if (active == nullptr) return nullptr;
    // Qt does not expose the stacking order; after the active window, the other visible
    // top-level windows stand in for "the windows below it".
    std::vector<QWidget*> candidates{active};
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget != active && widget->isVisible()) candidates.push_back(widget);
    }
    for (QWidget* window : candidates) {
      const std::string className = window->metaObject()->className();
      const std::string title = Cut(window->windowTitle());
      LogInfoFmt("  Handle: %s, \"%s\" \"%s\"", Handle(window), className, title);
      if (IsUsableOwnerWindow(window)) {
        LogInfoFmt("  Got active window with handle=%s, class=\"%s\" and title=\"%s\"",
                   Handle(window), className, title);
        // Converted to void* from exactly QWidget*, which is what ShowHere and AskFolderHere cast
        // back to. Passing a pointer of another type through void* could yield a wrong address.
        return window;
      }
      LogInfo("    Getting next window...");
    }
    return nullptr;
  } catch (...) {
    LogInfo("  Something went wrong. Defaulting to Application.Handle.");
    return nullptr;
  }
}

int TQtMessagePresenter::Show(void* owner, const std::string& text, const std::string& caption,
                              unsigned style) {
  if (OnInterfaceThread()) return ShowHere(owner, text, caption, style);
  // The answer reported if the call could not be delivered to the interface thread.
  int result = IDCANCEL;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&]() { result = ShowHere(owner, text, caption, style); },
      Qt::BlockingQueuedConnection);
  return result;
}

std::string TQtMessagePresenter::AskFolder(const std::string& text, const std::string& caption,
                                           const std::string& proposed) {
  if (OnInterfaceThread()) return AskFolderHere(text, caption, proposed);
  std::string result;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&]() { result = AskFolderHere(text, caption, proposed); },
      Qt::BlockingQueuedConnection);
  return result;
}

std::string TQtMessagePresenter::AskFolderHere(const std::string& text, const std::string& caption,
                                               const std::string& proposed) {
  // No owner is passed in for this question, so the search is made here, already on the interface
  // thread.
  QWidget* parent = static_cast<QWidget*>(FindOwnerHere());
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("KorvelFolderDialog"));
  dialog.setWindowTitle(QString::fromStdString(caption));
  auto* label = new QLabel(DisplayText(text), &dialog);
  label->setTextFormat(Qt::PlainText);
  auto* folder = new QLineEdit(QString::fromStdString(proposed), &dialog);
  folder->setObjectName(QStringLiteral("KorvelFolderEdit"));
  // Long folders stay readable without the dialog growing off the screen.
  folder->setMinimumWidth(folder->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
  auto* change = new QPushButton(QString::fromStdString(TranslateText("Change...")), &dialog);
  change->setObjectName(QStringLiteral("KorvelFolderChange"));
  QObject::connect(change, &QPushButton::clicked, &dialog, [&dialog, folder]() {
    // The proposed folder may not exist yet: browsing starts at its nearest existing parent.
    QString start = folder->text();
    // Climbs one level at a time. If only /opt exists, /opt/korvel/new goes to /opt/korvel and
    // then to /opt, where it stops. The root is its own parent, so the equality test ends the loop
    // there; an empty field falls back to the home folder below.
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
      const QString parentPath = QFileInfo(start).path();
      if (parentPath == start) break;
      start = parentPath;
    }
    const QString chosen = QFileDialog::getExistingDirectory(
        &dialog, QString(), start.isEmpty() ? QDir::homePath() : start);
    // An empty answer means browsing was cancelled, and the typed folder is kept.
    if (!chosen.isEmpty()) folder->setText(chosen);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(TranslateText("OK")));
  buttons->button(QDialogButtonBox::Cancel)
      ->setText(QString::fromStdString(TranslateText("Cancel")));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* row = new QHBoxLayout();
  row->addWidget(folder, 1);
  row->addWidget(change);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // Cancel gives an empty string, and so does OK on a field holding only spaces, so callers see
  // both as no folder. Whether the folder exists is not checked.
  if (dialog.exec() != QDialog::Accepted) return std::string();
  return folder->text().trimmed().toStdString();
}

int TQtMessagePresenter::ShowHere(void* owner, const std::string& text, const std::string& caption,
                                  unsigned style) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The style packs icon and button set into one number; each mask isolates its own part. An
  // unknown icon value shows no icon.
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case MB_ICONEXCLAMATION:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONASTERISK:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  // Any button type other than OK/Cancel and Yes/No falls back to a single OK button.
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case MB_YESNO:
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    default:
      break;
  }
  // The owner was found a moment ago; it may have gone since.
  QWidget* parent = static_cast<QWidget*>(owner);
  if (!IsLiveTopLevel(parent)) parent = nullptr;

  QMessageBox box(icon, QString::fromStdString(caption), DisplayText(text), buttons, parent);
  // Texts carry names from catalogues and servers: never let them be read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("KorvelMessageBox"));
  // Both steps belong before exec: changing window flags hides a widget that is already shown, and
  // the zero timer fires once exec's event loop runs. The timer is bound to the box, so it is
  // dropped if the box goes first.
  if ((style & MB_SETFOREGROUND) != 0) {
    // Without an owner the box could open behind other programs' windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, parent == nullptr);
    // Once exec has shown it modally (showing it earlier would lose the modality).
    QTimer::singleShot(0, &box, [&box]() {
      box.raise();
      box.activateWindow();
    });
  }
  box.exec();
  // Closing the box with Escape counts as its escape button, so a Yes/No box reports No. With no
  // clicked button at all, standardButton gives NoButton and the default branch answers.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    // Closed some other way (its event loop ended with the program): the cautious answer.
    default:
      return THeadlessPresenter::UnattendedAnswer(style);
  }
}

}  // namespace korvel
