// The client's main window: tool bar, News and Applications tabs, notification icon. It shows
// what the controller decides and passes the person's actions to it.
#pragma once

#include <QMainWindow>

#include <string>
#include <vector>

#include "app/TMainView.h"
#include "app/TTrayState.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QSystemTrayIcon;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace korvel {

class TMainController;
class TApplicationsPanel;
class TDesktopNotifier;
class TNewsTab;
class TTrayIcon;
class TfrmPopupManager;

class TfrmMain : public QMainWindow, public TMainView {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The controller the window reports to; set once it exists (it needs the window first).
  // nullptr detaches it (before the controller goes).
  void SetController(TMainController* controller);

  // TMainView
  void ShowWindowAndRaise() override;
  void HideWindow() override;
  void SetTrayIconVisible(bool visible) override;
  void UpdateTrayIcon(bool newItemsAvailable) override;
  void ShowNewItemsPopup() override;
  void SetRefreshEnabled(bool enabled) override;
  void SetCaption(const std::string& caption) override;
  void SetServerStatus(const std::string& text) override;
  bool FillNewsList(TKorvelNews* news) override;
  void SaveNewsReadState(bool keepReadItems) override;
  void ClearNewsList() override;
  std::vector<TAppFrame*> RebuildApplicationFrames(
      const std::vector<TKorvelApplication*>& applications, int captionCount) override;
  void ProcessPendingEvents() override;
  void RestoreLayout() override;
  void SaveLayout() override;
  void QuitEventLoop(int exitCode) override;

  // Controls by their design names (tests and collaborating windows).
  QAction* actRefresh;
  QAction* actConfiguration;
  QAction* actResetLanguage;
  // The window's menu, so that checking, configuring and quitting are found without the tray.
  QMenu* mnuProgram;
  QAction* actCheckForUpdates;
  QAction* actExit;
  // Ctrl+W and Esc: close the window as its title bar button does (to the tray when there is
  // one, else the program ends).
  QAction* actCloseWindow;
  QTabWidget* pcMain;
  // Above the tabs, so that it is seen on either of them; hidden while every server answers.
  QLabel* lbServerStatus;
  QWidget* tsNews;
  QWidget* tsApplications;
  QTreeWidget* lvNews;
  TNewsTab* NewsTab;
  QScrollArea* sbApplications;
  QSystemTrayIcon* TrayIcon;
  QMenu* mnuTray;
  QAction* mnuCheckNow;
  QAction* mnuShowWindow;
  QAction* mnuHideWindow;
  QAction* mnuExit;
  TTrayIcon* Tray;
  TDesktopNotifier* Notifier;
  // The new-items popup while it is shown (it closes by itself).
  TfrmPopupManager* FrmPopup = nullptr;

  // Whether the tray icon announces new items (tests: offscreen has no tray to look at).
  bool TrayShowsNewItems() const { return m_trayShowsNewItems; }
  bool TrayIconWanted() const { return m_trayIconWanted; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateActions();
  void CreateMenu();
  void CreateTabs();
  void CreateTray();
  void CenterOnScreen();
  void OnRefresh();
  void OnConfiguration();
  void OnResetLanguage();
  void OnTabChanged(int index);
  void OnExit();
  // What the tray menu's status line reports: running work, else the last check.
  TTrayStatus TrayStatus() const;

  TMainController* m_controller = nullptr;
  TApplicationsPanel* m_applicationsPanel = nullptr;
  bool m_trayShowsNewItems = false;
  bool m_trayIconWanted = false;
};

}  // namespace korvel
