/*
 * Shows the tray icon with its menu and picture, and can keep trying while the desktop has no
 * notification area. Apply stores the decided image and calls ShowTrayIcon when asked;
 * ShowTrayIcon reports the outcome to m_state, whose answer decides whether tmrTrayRetry runs
 * again. Menu choices go out through functions that may be unset, whereas TrayAvailable is called
 * unchecked and must stay callable.
 */
#include "ui/tray/TTrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "ui/resources/ApplicationIcon.h"
#include "ui/widgets/TranslatedText.h"

namespace korvel {

namespace {

constexpr int kRetryInterval = 2000;

// The client's mark on the site's blue; new items add an orange badge, unread news a white one.
QPixmap Drawn(TTrayImage image) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x00, 0xAE, 0xEF));
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(22);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(1, 1, 30, 30), Qt::AlignCenter, QStringLiteral("K"));
  // The badge spans 18 to 31 in both directions, ending at the same edge as the square, 1 + 30.
  // Orange is for tiNewItemsAvailable; another non-default image gets white.
  if (image != tiDefault) {
    painter.setPen(QPen(QColor(0x00, 0x5A, 0x7F), 1.5));
    painter.setBrush(image == tiNewItemsAvailable ? QColor(0xFF, 0x8C, 0x00) : QColor(Qt::white));
    painter.drawEllipse(QRectF(18, 18, 13, 13));
  }
  return pixmap;
}

}  // namespace

// The window owns this object and the menu, and must not be null because the menu asks for its
// visibility on opening.
TTrayIcon::TTrayIcon(QWidget* window) : QObject(window), m_window(window) {
  TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  TrayIcon = new QSystemTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->setToolTip(QString::fromStdString(MessageTexts().ApplicationTitle));

  mnuTray = new QMenu(window);
  mnuTray->setObjectName(QStringLiteral("mnuTray"));
  mnuStatus = mnuTray->addAction(QString());
  mnuStatus->setObjectName(QStringLiteral("mnuStatus"));
  mnuStatus->setEnabled(false);
  mnuTray->addSeparator();
  mnuCheckNow = mnuTray->addAction(Tr("Check for updates now"));
  mnuCheckNow->setObjectName(QStringLiteral("mnuCheckNow"));
  mnuShowWindow = mnuTray->addAction(Tr("Show window"));
  mnuHideWindow = mnuTray->addAction(Tr("Hide window"));
  mnuTray->addSeparator();
  mnuExit = mnuTray->addAction(Tr("Exit"));
  connect(mnuTray, &QMenu::aboutToShow, this, [this]() {
    // Read afresh at each opening, since status and window visibility change in between; without a
    // Status function a default status is used.
    const TTrayStatus status = Status ? Status() : TTrayStatus();
    mnuStatus->setText(QString::fromStdString(TTrayState::StatusLine(status)));
    // A check cannot start while one runs; the menu says so instead of ignoring the click.
    mnuCheckNow->setEnabled(!status.Checking);
    mnuShowWindow->setVisible(!m_window->isVisible());
    mnuHideWindow->setVisible(m_window->isVisible());
  });
  connect(mnuCheckNow, &QAction::triggered, this, [this]() {
    if (OnCheckNow) OnCheckNow();
  });
  connect(mnuShowWindow, &QAction::triggered, this, [this]() {
    if (OnShowWindow) OnShowWindow();
  });
  connect(mnuHideWindow, &QAction::triggered, this, [this]() {
    if (OnHideWindow) OnHideWindow();
  });
  connect(mnuExit, &QAction::triggered, this, [this]() {
    if (OnExit) OnExit();
  });
  TrayIcon->setContextMenu(mnuTray);
  connect(TrayIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Trigger is a plain click; other activations, such as a double click, do nothing
            // here.
            if (reason == QSystemTrayIcon::Trigger && OnShowWindow) OnShowWindow();
          });

  tmrTrayRetry = new QTimer(this);
  tmrTrayRetry->setObjectName(QStringLiteral("tmrTrayRetry"));
  tmrTrayRetry->setInterval(kRetryInterval);
  connect(tmrTrayRetry, &QTimer::timeout, this, [this]() { ShowTrayIcon(); });
}

void TTrayIcon::ShowTrayIcon() {
  // Each attempt stops the repeating timer and restarts it only if ShowAttempt asks, so one
  // attempt leads to one retry at most.
  tmrTrayRetry->stop();
  // The icon object reports itself visible even where no notification area exists; only the
  // desktop can say whether it is really shown.
  const bool available = TrayAvailable();
  if (available) {
    // The icon needs a picture before it appears; one already set by Apply is kept.
    if (TrayIcon->icon().isNull()) TrayIcon->setIcon(Picture(m_image));
    TrayIcon->setVisible(true);
  }
  if (m_state.ShowAttempt(available && TrayIcon->isVisible())) tmrTrayRetry->start();
}

void TTrayIcon::HideTrayIcon() {
  // Stopping the timer keeps a waiting retry from showing the icon again.
  tmrTrayRetry->stop();
  TrayIcon->setVisible(false);
}

bool TTrayIcon::IsShown() const { return TrayAvailable() && TrayIcon->isVisible(); }

// The picture is set before showing. A decision without ShowIcon leaves the visibility as it is;
// it does not hide the icon.
void TTrayIcon::Apply(const TTrayDecision& decision) {
  m_image = decision.Image;
  TrayIcon->setIcon(Picture(decision.Image));
  TrayIcon->setToolTip(QString::fromStdString(decision.Hint));
  if (decision.ShowIcon) ShowTrayIcon();
}

QIcon TTrayIcon::Picture(TTrayImage image) {
  if (image == tiDefault) return ApplicationIcon(Drawn(image));
  // An icon theme may ship the client's pictures with badges; ours stand in wherever it does not.
  static const char* const kThemeNames[] = {"", "korvel-connect-new-items",
                                            "korvel-connect-unread"};
  // The image's value is the index, so the names must stay in the order of TTrayImage, and a new
  // image needs a name here.
  return QIcon::fromTheme(QString::fromLatin1(kThemeNames[image]), QIcon(Drawn(image)));
}

}  // namespace korvel
