// The panel of one application on the Applications tab: icon and name, installed and latest
// version, Validate, Update or Install, Repair, the change logs, the list of other versions,
// the validation status and the progress of a running operation. Which control shows and what
// a button raises is decided by TAppFrameState; this widget lays the controls out and reflects
// that state. Every call comes on the interface thread.
#pragma once

#include <QFrame>

#include <functional>
#include <string>

#include "app/TAppFrame.h"
#include "app/TAppFrameState.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace korvel {

class TKorvelApplication;
class TKvlLinkLabel;

class TKvlAppFrame : public QFrame, public TAppFrame {
  Q_OBJECT

 public:
  // Reads the application's versions and installation now; the application must outlive the
  // frame (the main window rebuilds the frames before it frees the applications).
  TKvlAppFrame(TKorvelApplication& application, QWidget* parent);

  // What a button asks for, with the application's name (never for TFrameEvent::None).
  std::function<void(const std::string& name, const TFrameRequest& request)> OnRequest;

  // The initial state; called once after the events are connected.
  void InitializeControls();
  // Marks Update, Install and Repair as needing administrator rights.
  void SetUACElevationRequiredState(bool required);

  // TAppFrame
  std::string AppName() const override { return FState.AppName(); }
  TFrameRunMode AppRunMode() const override { return FState.AppRunMode(); }
  void SetAppRunMode(TFrameRunMode mode) override { FState.SetAppRunMode(mode); }
  bool CancelState() const override { return FState.CancelState(); }
  void SetSetupName(const std::string& text) override;
  void ShowProgressBar(bool visible) override;
  // A maxStep of 0 or less shows a busy bar.
  void StepProgress(int step, int maxStep) override;
  void ShowValidationResult(int wrongCount, int missingCount) override;
  // Validates, then remembers (after the event returned) that a failed result is repaired.
  void ValidateAndRepair(const std::string& installedVersion) override;
  void AutoRepair(const std::string& installedVersion) override;
  // Throws std::runtime_error("Unexpected update type: %d") outside the values of TUpdateType.
  void UpdateUI(TUpdateType updateType) override;

  std::string InstalledAppVersion() const { return FState.InstalledAppVersion(); }
  void SetInstalledAppVersion(const std::string& version);
  bool IsAppInstalled() const { return FState.IsAppInstalled(); }
  const TAppFrameState& State() const { return FState; }

  // Controls by their design names (tests and screenshots).
  QLabel* imgApplication;
  QLabel* lbAppName;
  QLabel* lbInstalledVersionText;
  QLabel* lbInstalledAppVersion;
  QPushButton* btnValidate;
  QPushButton* btnViewInstalledVersionChange;
  QLabel* imgInstallationStatus;
  QLabel* lbInstallationStatus;
  QPushButton* btnViewResult;
  QPushButton* btnRepair;
  QLabel* lbLatesVersionText;
  QLabel* lbLatestAppVersion;
  QPushButton* btnUpdate;
  QPushButton* btnViewLatestVersionChange;
  QLabel* lbUpToDate;
  TKvlLinkLabel* KvllbAllVersions;
  QComboBox* cbAllVersions;
  QPushButton* btnInstallVersion;
  QPushButton* btnViewVersionChange;
  QLabel* lbSetupName;
  QProgressBar* ProgressBar;
  QToolButton* btnCancel;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void CreateControls();
  void LayOut();
  void Connect();
  void ShowIcon();
  QWidget* Control(TFrameControl control) const;
  // Shows the state; a progress row that was just hidden also loses its text and position.
  void Reflect();
  void FillVersionCombo();
  void Raise(const TFrameRequest& request);

  TKorvelApplication& FKorvelApplication;
  TAppFrameState FState;
  bool FProgressWasShown = false;
};

}  // namespace korvel
