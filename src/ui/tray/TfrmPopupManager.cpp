/*
 * Builds a small frameless notice, shows the hint in it and reports once how it ended. The
 * constructor lays out the parts, starts the display timer and picks the position, so the caller
 * has only to show the window. Timer, cross and click all end in close(), and closeEvent is the
 * one place that emits Closed. A click differs only in setting BringBack first, which closeEvent
 * then passes on.
 */
#include "ui/tray/TfrmPopupManager.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "app/PopupPlacement.h"
#include "common/MessageTexts.h"
#include "ui/tray/TTrayIcon.h"

namespace korvel {

namespace {

constexpr int kWidth = 309;
constexpr int kHeight = 95;
// Milliseconds, counted from construction rather than from the moment the window appears, because
// the constructor starts the timer.
constexpr int kDisplayTime = 6000;

TScreenRect ToRect(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

}  // namespace

TfrmPopupManager::TfrmPopupManager(const QString& hintMessage, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), HintMessage(hintMessage) {
  setObjectName(QStringLiteral("frmPopupManager"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kWidth, kHeight);
  const QString title = QString::fromStdString(MessageTexts().ApplicationTitle);
  setWindowTitle(title);
  // The thin frame around the client area.
  setAttribute(Qt::WA_StyledBackground);
  // The id selector matches the object name set above, which keeps the border off the child
  // labels.
  setStyleSheet(QStringLiteral("#frmPopupManager { border: 1px solid #7F7F7F; }"));
  setAutoFillBackground(true);

  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(3, 1, 22, 22);
  imgIcon->setPixmap(TTrayIcon::Picture(tiDefault).pixmap(22, 22));

  pnlHeader = new QLabel(title, this);
  pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
  pnlHeader->setGeometry(33, 1, 276, 24);
  pnlHeader->setStyleSheet(QStringLiteral("background: white; color: black; font-weight: bold;"));
  pnlHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  btnClose = new QToolButton(pnlHeader);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(254, 2, 17, 17);
  btnClose->setAutoRaise(true);
  btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  connect(btnClose, &QToolButton::clicked, this, [this]() { close(); });

  auto* line = new QFrame(this);
  line->setGeometry(0, 28, kWidth, 1);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  pnlMessage = new QLabel(hintMessage, this);
  pnlMessage->setObjectName(QStringLiteral("pnlMessage"));
  pnlMessage->setGeometry(0, 31, 307, 50);
  pnlMessage->setStyleSheet(QStringLiteral("background: white; color: black;"));
  pnlMessage->setAlignment(Qt::AlignCenter);
  pnlMessage->setWordWrap(true);

  pnlHeader->installEventFilter(this);
  pnlMessage->installEventFilter(this);

  tmrDisplay = new QTimer(this);
  tmrDisplay->setObjectName(QStringLiteral("tmrDisplay"));
  tmrDisplay->setSingleShot(true);
  tmrDisplay->setInterval(kDisplayTime);
  connect(tmrDisplay, &QTimer::timeout, this, [this]() { close(); });
  tmrDisplay->start();

  PlaceBesideTaskBar();
}

void TfrmPopupManager::PlaceBesideTaskBar() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const TScreenPoint place = PlacePopup(area.width(), area.height(),
                                        TaskBarFromAvailableArea(ToRect(area), ToRect(screen->availableGeometry())),
                                        kWidth, kHeight);
  // PlacePopup gets only the size of the screen, so the screen's origin is added here: on a screen
  // starting at x 1920, a place of 1600 becomes 3520.
  move(area.x() + place.X, area.y() + place.Y);
}

bool TfrmPopupManager::eventFilter(QObject* watched, QEvent* event) {
  // btnClose is a child of pnlHeader but is not watched itself, so pressing the cross does not
  // count as a click on the popup.
  if (event->type() == QEvent::MouseButtonRelease && (watched == pnlHeader || watched == pnlMessage)) {
    ClickedToBringBack();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmPopupManager::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  ClickedToBringBack();
}

void TfrmPopupManager::ClickedToBringBack() {
  // Must be set before close(), which runs closeEvent and emits the value at once.
  BringBack = true;
  close();
}

void TfrmPopupManager::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // HintMessage is public and may have changed since construction.
  pnlMessage->setText(HintMessage);
}

void TfrmPopupManager::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  tmrDisplay->stop();
  // m_closed is never reset, so showing and closing the same object again emits nothing more.
  if (m_closed) return;
  m_closed = true;
  emit Closed(BringBack);
}

}  // namespace korvel
