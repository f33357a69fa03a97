// A plain frame for one application: its name, the step of the running operation, a progress
// bar and a cancel button. It carries the operation state the application operations ask of a
// frame; the full frame with versions, status and buttons replaces it.
#pragma once

#include <QFrame>

#include <functional>
#include <string>

#include "app/TAppFrame.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvel {

class TKorvelApplication;

class TBasicAppFrame : public QFrame, public TAppFrame {
 public:
  TBasicAppFrame(TKorvelApplication& application, QWidget* parent);

  // Raised with the application name first, as the operations expect.
  std::function<void(const std::string& name, const std::string& installedVersion)> OnValidate;
  std::function<void(const std::string& name, const std::string& installedVersion,
                     const std::string& version)> OnUpdate;
  std::function<void(const std::string& name)> OnCancel;

  std::string AppName() const override { return m_appName; }
  TFrameRunMode AppRunMode() const override { return m_runMode; }
  void SetAppRunMode(TFrameRunMode mode) override { m_runMode = mode; }
  bool CancelState() const override { return m_cancelState; }
  void SetSetupName(const std::string& text) override;
  void ShowProgressBar(bool visible) override;
  void StepProgress(int step, int maxStep) override;
  void ShowValidationResult(bool valid) override;
  // Starts a validation, remembering that a failed one is to be repaired.
  void ValidateAndRepair(const std::string& installedVersion) override;
  // Starts a repair: an update from the installed version to itself.
  void AutoRepair(const std::string& installedVersion) override;
  // Throws std::runtime_error("Unexpected update type: %d") outside the known values.
  void UpdateUI(TUpdateType updateType) override;

  const std::string& InstalledAppVersion() const { return m_installedVersion; }

 private:
  void StartOperation();
  void FinishOperation();

  std::string m_appName;
  std::string m_installedVersion;
  TFrameRunMode m_runMode = aFrameUpdate;
  bool m_cancelState = false;
  QLabel* lbAppName;
  QLabel* lbSetupName;
  QLabel* lbStatus;
  QProgressBar* pbProgress;
  QPushButton* btnCancel;
};

}  // namespace korvel
