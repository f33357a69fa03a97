// The configuration dialog: automatic checking, the repository folder, clearing the cache and,
// for internal and beta users, the server of each application. What it decides lives in
// TConfigurationLogic; this class shows it.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/TConfigurationLogic.h"

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace korvel {

class TKorvelServer;
class TfrApplicationServer;

class TfrmConfiguration : public QDialog {
  Q_OBJECT

 public:
  // busy: the main window runs an operation; Save, Clear cache and Cancel then stay disabled.
  explicit TfrmConfiguration(QWidget* parent = nullptr, bool busy = false);

  // The server manager's servers (not owned; must outlive the dialog); may stay unset.
  void SetKorvelServersList(const std::vector<std::unique_ptr<TKorvelServer>>* servers);
  // Clears a cache folder; may stay unset.
  void SetClearCacheProc(std::function<void(const std::string&)> clearCache);

  // Save ran: the caller reloads the configuration.
  bool NeedsUpdate() const { return FLogic.NeedsUpdate(); }
  // See TConfigurationLogic::AppCredentialsChanged.
  bool AppCredentialsChanged() const { return FLogic.AppCredentialsChanged(); }
  // The first run's firewall notice was not confirmed: go on silently, or end without a window.
  bool FirewallNoticeRefused() const { return FLogic.FirewallNoticeRefused(); }
  // The designed height, kept while the server panel is hidden.
  int OriginalHeight() const { return FOriginalHeight; }
  // The rows of the server panel, top to bottom (the header not included).
  std::vector<TfrApplicationServer*> ServerRows() const;

  // Asks for a folder (title, start folder); empty when the person cancelled. The platform's
  // folder dialog unless replaced (tests).
  std::function<QString(QWidget*, const QString&, const QString&)> BrowseForFolder;

  QCheckBox* chkAutoUpdate = nullptr;
  QLabel* lblLocation = nullptr;
  QLineEdit* edRepositoryLocation = nullptr;
  QPushButton* btnSelectDir = nullptr;
  QFrame* pnlNetworkConnection = nullptr;
  QLabel* lbNetworkConnection = nullptr;
  QScrollArea* sbNetwork = nullptr;
  QPushButton* btnClearFileLocation = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void LoadSettingsIntoControls();
  void ShowServerPanel();
  void BuildServerRows();
  void btnSelectDirClick();
  void btnSaveClick();
  void btnClearFileLocationClick();

  TConfigurationLogic FLogic;
  int FOriginalHeight = 0;
  bool FPanelShown = false;
  QWidget* FRowsHost = nullptr;
  QVBoxLayout* FRowsLayout = nullptr;
  QHBoxLayout* FPanelTitleRow = nullptr;
};

}  // namespace korvel
