/*
 * Builds the main window and connects it to the controller, which takes the decisions. User
 * actions, tray callbacks and window events are forwarded to m_controller, while the controller
 * drives the window through methods such as ShowWindowAndRaise, SetServerStatus and
 * RebuildApplicationFrames. The controller is attached by SetController after construction, so
 * handlers that use it check for null first. The new-news and new-updates flags live in the server
 * manager: the tray icon and the popup read them, and showing the window clears them. Closing may
 * hide the window or end the program, depending on the controller and the tray icon.
 */
#include "ui/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/TApplicationOperations.h"
#include "app/TMainController.h"
#include "app/TTrayState.h"
#include "catalogue/TKorvelApplication.h"
#include "catalogue/TKorvelApplications.h"
#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"
#include "config/AppContext.h"
#include "ui/EventLoop.h"
#include "ui/applications/TApplicationsPanel.h"
#include "ui/applications/TKvlAppFrame.h"
#include "ui/dialogs/TfrmConfiguration.h"
#include "ui/news/TNewsTab.h"
#include "ui/tray/TDesktopNotifier.h"
#include "ui/tray/TTrayIcon.h"
#include "ui/tray/TfrmPopupManager.h"
#include "ui/widgets/TranslatedText.h"

namespace korvel {

namespace {

// The minimum size is also the starting size and the lower bound for a restored layout.
constexpr int kMinimumWidth = 1050;
constexpr int kMinimumHeight = 700;
constexpr int kMinimumTabWidth = 720;

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Korvel Updater"));
  // Every window and dialog of the client shows the mark of its tray icon.
  QApplication::setWindowIcon(TTrayIcon::Picture(tiDefault));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kMinimumWidth, kMinimumHeight);
  // The order matters: CreateMenu reuses actConfiguration from CreateActions, and centring needs
  // the final size. Tray and NewsTab must both exist before the first show, because showEvent uses
  // them.
  CreateActions();
  CreateMenu();
  CreateTabs();
  CreateTray();
  CenterOnScreen();
}

TfrmMain::~TfrmMain() {
  // The popup is a window of its own, not a child that goes with this one.
  delete FrmPopup;
}

void TfrmMain::CreateActions() {
  actRefresh = new QAction(Tr("&Refresh"), this);
  actRefresh->setObjectName(QStringLiteral("actRefresh"));
  actRefresh->setToolTip(Tr("Refresh"));
  actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  actRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  connect(actRefresh, &QAction::triggered, this, [this]() { OnRefresh(); });

  actConfiguration = new QAction(Tr("&Configuration"), this);
  actConfiguration->setObjectName(QStringLiteral("actConfiguration"));
  actConfiguration->setToolTip(Tr("Configuration"));
  actConfiguration->setShortcut(QKeySequence(Qt::Key_F10));
  actConfiguration->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  connect(actConfiguration, &QAction::triggered, this, [this]() { OnConfiguration(); });

  actResetLanguage = new QAction(Tr("&Reset Language"), this);
  actResetLanguage->setObjectName(QStringLiteral("actResetLanguage"));
  actResetLanguage->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_R));
  connect(actResetLanguage, &QAction::triggered, this, [this]() { OnResetLanguage(); });
  // Not on the tool bar: reachable by its shortcut only, while the window is active.
  addAction(actResetLanguage);

  QToolBar* toolBar = addToolBar(Tr("ToolBar"));
  toolBar->setObjectName(QStringLiteral("ToolBar"));
  toolBar->setMovable(false);
  toolBar->setFixedHeight(30);
  toolBar->setIconSize(QSize(24, 24));
  toolBar->addAction(actRefresh);
  toolBar->addAction(actConfiguration);
}

// Needs CreateActions to have run, since the menu shares actConfiguration with the tool bar.
void TfrmMain::CreateMenu() {
  // Its own action rather than Refresh: the menu names what the person wants, and F5 stays with
  // the tool bar's button (one key on two actions would trigger neither).
  actCheckForUpdates = new QAction(Tr("Check for &updates"), this);
  actCheckForUpdates->setObjectName(QStringLiteral("actCheckForUpdates"));
  connect(actCheckForUpdates, &QAction::triggered, this, [this]() { OnRefresh(); });

  actExit = new QAction(Tr("E&xit"), this);
  actExit->setObjectName(QStringLiteral("actExit"));
  actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  actExit->setShortcutContext(Qt::WindowShortcut);
  connect(actExit, &QAction::triggered, this, [this]() { OnExit(); });

  actCloseWindow = new QAction(this);
  actCloseWindow->setObjectName(QStringLiteral("actCloseWindow"));
  // Both keys go through close() and so through closeEvent, which gives them the same outcome as
  // the title bar's close button.
  actCloseWindow->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
  actCloseWindow->setShortcutContext(Qt::WindowShortcut);
  connect(actCloseWindow, &QAction::triggered, this, [this]() { close(); });
  // The action is in no menu or tool bar, so its shortcuts work only because it is added to the
  // window itself.
  addAction(actCloseWindow);

  mnuProgram = menuBar()->addMenu(Tr("&File"));
  mnuProgram->setObjectName(QStringLiteral("mnuProgram"));
  mnuProgram->addAction(actCheckForUpdates);
  mnuProgram->addAction(actConfiguration);
  mnuProgram->addSeparator();
  mnuProgram->addAction(actExit);
}

void TfrmMain::CreateTabs() {
  pcMain = new QTabWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  pcMain->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));

  NewsTab = new TNewsTab(pcMain);
  // tsNews and NewsTab are the same widget, and lvNews is the list inside it, kept here for the
  // column widths of the layout.
  tsNews = NewsTab;
  tsNews->setObjectName(QStringLiteral("tsNews"));
  lvNews = NewsTab->lvNews;
  pcMain->addTab(tsNews, Tr("&News"));
  // The page is looked up by widget each time, so the caption lands on the right tab even if the
  // order of tabs changes.
  connect(NewsTab, &TNewsTab::CaptionChanged, this,
          [this](const QString& caption) { pcMain->setTabText(pcMain->indexOf(tsNews), caption); });

  tsApplications = new QWidget(pcMain);
  tsApplications->setObjectName(QStringLiteral("tsApplications"));
  tsApplications->setMinimumWidth(kMinimumTabWidth);
  auto* applicationsLayout = new QVBoxLayout(tsApplications);
  applicationsLayout->setContentsMargins(0, 0, 0, 0);
  sbApplications = new QScrollArea(tsApplications);
  sbApplications->setObjectName(QStringLiteral("sbApplications"));
  sbApplications->setFrameShape(QFrame::NoFrame);
  sbApplications->setWidgetResizable(true);
  // The panel receives a function instead of a pointer because no controller exists yet. Each call
  // looks at the current m_controller and gives null while there is none.
  m_applicationsPanel = new TApplicationsPanel(
      [this]() { return m_controller != nullptr ? &m_controller->Operations() : nullptr; },
      sbApplications);
  sbApplications->setWidget(m_applicationsPanel);
  applicationsLayout->addWidget(sbApplications);
  pcMain->addTab(tsApplications, Tr("Applications"));

  pcMain->setCurrentWidget(tsNews);
  // Connected after the pages are in place, so building the tabs does not trigger OnTabChanged.
  connect(pcMain, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });

  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);
  // A notice strip above the tabs. While hidden it takes no room in the layout; SetServerStatus
  // shows it when there is text.
  lbServerStatus = new QLabel(central);
  lbServerStatus->setObjectName(QStringLiteral("lbServerStatus"));
  lbServerStatus->setWordWrap(true);
  lbServerStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbServerStatus->setContentsMargins(8, 6, 8, 6);
  lbServerStatus->setStyleSheet(QStringLiteral(
      "QLabel { background: #fff4ce; color: #3b2f00; border-bottom: 1px solid #e0c35c; }"));
  lbServerStatus->hide();
  centralLayout->addWidget(lbServerStatus);
  centralLayout->addWidget(pcMain);
  setCentralWidget(central);
}

// The copied pointers refer to objects held by TTrayIcon. The callbacks capture only this and look
// at m_controller when they run, so they can be installed before SetController.
void TfrmMain::CreateTray() {
  Tray = new TTrayIcon(this);
  TrayIcon = Tray->TrayIcon;
  mnuTray = Tray->mnuTray;
  mnuCheckNow = Tray->mnuCheckNow;
  mnuShowWindow = Tray->mnuShowWindow;
  mnuHideWindow = Tray->mnuHideWindow;
  mnuExit = Tray->mnuExit;
  Tray->Status = [this]() { return TrayStatus(); };
  Tray->OnCheckNow = [this]() { OnRefresh(); };
  Tray->OnShowWindow = [this]() {
    if (m_controller != nullptr) m_controller->ShowMainWindow();
  };
  Tray->OnHideWindow = [this]() {
    if (m_controller != nullptr) m_controller->HideToTray();
  };
  Tray->OnExit = [this]() { OnExit(); };
  Notifier = new TDesktopNotifier(this);
  connect(Notifier, &TDesktopNotifier::ShowWindowRequested, this, [this]() {
    if (m_controller != nullptr) m_controller->ShowMainWindow();
  });
}

void TfrmMain::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window keeps the position it has.
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

// A minimised window needs showNormal, since show() would leave it minimised. Raising and
// activating then bring it in front and give it the keyboard.
void TfrmMain::ShowWindowAndRaise() {
  if (isMinimized()) {
    showNormal();
  } else {
    show();
  }
  raise();
  activateWindow();
}

void TfrmMain::HideWindow() { hide(); }

void TfrmMain::SetTrayIconVisible(bool visible) {
  m_trayIconWanted = visible;
  if (visible) {
    Tray->ShowTrayIcon();
  } else {
    Tray->HideTrayIcon();
  }
}

// The manager's flags are read only when the caller reports new items. With false the icon depends
// on the window's visibility and unread news alone, whatever the flags still say.
void TfrmMain::UpdateTrayIcon(bool newItemsAvailable) {
  m_trayShowsNewItems = newItemsAvailable;
  bool newNews = false;
  bool newUpdates = false;
  if (m_controller != nullptr && newItemsAvailable) {
    newNews = m_controller->KorvelServerManager().NewNewsAvailable;
    newUpdates = m_controller->KorvelServerManager().NewUpdatesAvailable;
  }
  Tray->Apply(
      TTrayState::UpdateTrayState(isVisible(), newNews, newUpdates, NewsTab->HasUnreadNews()));
}

void TfrmMain::ShowNewItemsPopup() {
  bool newNews = false;
  bool newUpdates = false;
  if (m_controller != nullptr) {
    newNews = m_controller->KorvelServerManager().NewNewsAvailable;
    newUpdates = m_controller->KorvelServerManager().NewUpdatesAvailable;
  }
  const QString title = QString::fromStdString(MessageTexts().ApplicationTitle);
  const QString text = QString::fromStdString(TTrayState::GetNewItemsText(newNews, newUpdates));
  // Without a notification area there is no icon to come back through, and under Wayland a
  // program cannot put its own window at a screen corner: the desktop's notifications carry
  // the message there.
  if (Tray->UseNotificationFallback() ||
      QGuiApplication::platformName() == QStringLiteral("wayland")) {
    Notifier->Notify(title, text);
    return;
  }
  // Only one popup is kept at a time; the previous one is closed before its successor is created.
  if (FrmPopup != nullptr) FrmPopup->close();
  FrmPopup = new TfrmPopupManager(text);
  // The handler remembers which popup it belongs to. If the old one reports its closing after a
  // new one has taken its place, the comparison keeps FrmPopup pointing at the new one.
  // deleteLater is used because the popup is still emitting the signal at this moment.
  connect(FrmPopup, &TfrmPopupManager::Closed, this, [this, popup = FrmPopup](bool bringBack) {
    if (FrmPopup == popup) FrmPopup = nullptr;
    popup->deleteLater();
    if (bringBack && m_controller != nullptr) m_controller->ShowMainWindow();
  });
  FrmPopup->show();
}

// Switches both ways to refresh together with the whole applications page. The news page and the
// configuration action stay usable.
void TfrmMain::SetRefreshEnabled(bool enabled) {
  actRefresh->setEnabled(enabled);
  actCheckForUpdates->setEnabled(enabled);
  tsApplications->setEnabled(enabled);
}

void TfrmMain::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TfrmMain::SetServerStatus(const std::string& text) {
  lbServerStatus->setText(QString::fromStdString(text));
  // An empty text removes the strip.
  lbServerStatus->setVisible(!text.empty());
}

bool TfrmMain::FillNewsList(TKorvelNews* news) { return NewsTab->LoadNewsList(news); }

void TfrmMain::SaveNewsReadState(bool keepReadItems) { NewsTab->SaveNewsState(keepReadItems); }

void TfrmMain::ClearNewsList() { NewsTab->ClearNewsList(); }

// The number in the tab caption is captionCount as given by the caller, not the size of the list.
// Without a controller the frames are built as outside release mode.
std::vector<TAppFrame*> TfrmMain::RebuildApplicationFrames(
    const std::vector<TKorvelApplication*>& applications, int captionCount) {
  const bool releaseMode =
      m_controller != nullptr && m_controller->KorvelServerManager().IsInReleaseMode();
  std::vector<TAppFrame*> result = m_applicationsPanel->Rebuild(applications, releaseMode);
  pcMain->setTabText(
      pcMain->indexOf(tsApplications),
      QString::fromStdString(FormatText(MessageTexts().ApplicationsCaption.c_str(), captionCount)));
  return result;
}

// Handlers for clicks, timers and queued calls can run before this returns, so callers must expect
// state to have changed afterwards.
void TfrmMain::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TfrmMain::RestoreLayout() {
  const TConfiguration& config = AppContext::Configuration();
  // Applied only when both saved sizes are positive. Each is raised to the minimum separately: a
  // saved 900 by 800 comes back as 1050 by 800.
  if (config.Layout_WindowWidth > 0 && config.Layout_WindowHeight > 0) {
    resize(std::max(config.Layout_WindowWidth, kMinimumWidth),
           std::max(config.Layout_WindowHeight, kMinimumHeight));
    move(config.Layout_WindowX, config.Layout_WindowY);
  }
  // The order is that of the list's columns and must match the column numbers in SaveLayout. A
  // width of zero or less leaves the column as it is.
  const int widths[] = {config.LayoutCol_NewsKeep, config.LayoutCol_NewsSubject,
                        config.LayoutCol_NewsCategory, config.LayoutCol_NewsDate};
  for (int column = 0; column < 4; ++column) {
    if (widths[column] > 0) lvNews->setColumnWidth(column, widths[column]);
  }
}

// Fills the configuration object in memory; nothing is written out here.
void TfrmMain::SaveLayout() {
  TConfiguration& config = AppContext::Configuration();
  const QRect area = geometry();
  config.Layout_WindowX = area.x();
  config.Layout_WindowY = area.y();
  config.Layout_WindowWidth = area.width();
  config.Layout_WindowHeight = area.height();
  config.LayoutCol_NewsKeep = lvNews->columnWidth(0);
  config.LayoutCol_NewsSubject = lvNews->columnWidth(1);
  config.LayoutCol_NewsCategory = lvNews->columnWidth(2);
  config.LayoutCol_NewsDate = lvNews->columnWidth(3);
}

void TfrmMain::QuitEventLoop(int exitCode) { QuitRunningEventLoop(exitCode); }

// There are three ways through. With no controller the window simply closes. With no tray icon
// shown and no termination under way, the program is ended with code 0. Otherwise CloseQuery runs
// first and Close decides: true accepts the event and leaves the event loop with the controller's
// exit code, false keeps Qt from closing the window.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (m_controller == nullptr) {
    event->accept();
    return;
  }
  // Without a notification area a hidden window could never be brought back, and the process
  // would go on where nobody can reach or end it: closing then ends the program.
  if (!m_controller->Terminated() && !Tray->IsShown()) {
    event->accept();
    m_controller->CloseAndTerminate(0);
    return;
  }
  m_controller->CloseQuery();
  if (m_controller->Close()) {
    event->accept();
    QuitEventLoop(m_controller->ExitCode());
  } else {
    event->ignore();
  }
}

// The window does not own the controller. The news tab gets the same pointer, so the two must be
// changed together, through this method.
void TfrmMain::SetController(TMainController* controller) {
  m_controller = controller;
  NewsTab->SetController(controller);
}

// Once the window is visible, the news and updates count as seen. UpdateTrayIcon(false) ignores
// the manager's flags, so it may run before they are cleared. Qt also sends a show event when a
// minimised window is restored, so this is not limited to the first showing.
void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  UpdateTrayIcon(false);
  NewsTab->ShowFirstNewsItem();
  if (m_controller != nullptr) {
    TKorvelServerManager& manager = m_controller->KorvelServerManager();
    manager.NewNewsAvailable = false;
    manager.NewUpdatesAvailable = false;
  }
}

void TfrmMain::OnRefresh() {
  if (m_controller != nullptr) m_controller->Refresh();
}

void TfrmMain::OnConfiguration() {
  // The controller can refuse the dialog; nothing happens then.
  if (m_controller == nullptr || !m_controller->CanOpenConfiguration()) return;
  TfrmConfiguration dialog(this, m_controller->IsBusy());
  dialog.SetKorvelServersList(&m_controller->KorvelServerManager().KorvelServers());
  dialog.SetClearCacheProc([this](const std::string& folder) {
    if (m_controller != nullptr) m_controller->ClearCacheFolder(folder);
  });
  dialog.exec();
  // exec runs its own event loop, in which the controller may have been detached, so the pointer
  // is checked again.
  if (m_controller == nullptr) return;
  // The answers are read from the dialog object, which still exists after exec. The controller
  // handles the changed settings before the first-run outcome can change the mode or end the
  // program.
  m_controller->ConfigurationClosed(dialog.NeedsUpdate(), dialog.AppCredentialsChanged());
  // Only a first run still pending (its welcome dialog closed by the keyboard) shows the notice.
  switch (TConfigurationLogic::FirstRunOutcome(dialog.FirewallNoticeRefused())) {
    case TFirstRunOutcome::GoOn:
      break;
    case TFirstRunOutcome::GoOnSilently:
      m_controller->GoMode(runSilent);
      break;
    case TFirstRunOutcome::EndProgram:
      m_controller->CloseAndTerminate(0);
      break;
  }
}

// The shortcut has no effect while work is running or in any mode other than runBasic.
void TfrmMain::OnResetLanguage() {
  if (m_controller == nullptr || m_controller->IsBusy() || m_controller->AppRunMode() != runBasic)
    return;
  ResetLanguage(true);
}

void TfrmMain::OnTabChanged(int index) {
  // The applications page starts at the top each time it is opened.
  if (pcMain->widget(index) == tsApplications) sbApplications->verticalScrollBar()->setValue(0);
}

// Collects a fresh snapshot on every call and stores nothing. Without a controller it returns the
// default status.
TTrayStatus TfrmMain::TrayStatus() const {
  TTrayStatus status;
  if (m_controller == nullptr) return status;
  TKorvelServerManager& manager = m_controller->KorvelServerManager();
  status.Checking = manager.RunState() == rsDownloading;
  status.LastCheckFailed = manager.DownloadState == dsFailed;
  for (const auto& server : manager.KorvelServers()) {
    // The latest successful check among all servers is reported, so one server that lags behind
    // does not make the date older.
    status.LastGoodCheck = std::max(status.LastGoodCheck, server->LastGoodCheck());
  }
  const TKorvelApplications* applications = m_controller->AppsManager();
  // The null test comes first in the condition, so a missing application list means no passes. The
  // loop stops at the first application with a download, validation or install task; others
  // running at the same time are not reported.
  for (int index = 0; applications != nullptr && index < applications->ApplicationCount();
       ++index) {
    const TKorvelApplication* application = applications->Items(index);
    if (!application->DownloadFilesTask && !application->ValidationTask &&
        !application->InstallUpdateTask) {
      continue;
    }
    status.Operation = application->Name;
    // Only the full frame exposes its progress bar here. For another frame type, or none, the cast
    // gives null and the operation is reported by name without a percentage.
    if (const auto* frame = dynamic_cast<const TKvlAppFrame*>(application->AppFrame)) {
      const QProgressBar* bar = frame->ProgressBar;
      if (bar->maximum() > 0 && bar->value() >= bar->minimum()) {
        status.Percent = (bar->value() - bar->minimum()) * 100 / (bar->maximum() - bar->minimum());
      }
    }
    break;
  }
  return status;
}

// Calls CloseAndTerminate directly, so Exit asks for the end of the program where closing the
// window may only hide it.
void TfrmMain::OnExit() {
  if (m_controller != nullptr) m_controller->CloseAndTerminate(0);
}

}  // namespace korvel
