// What the application operations ask of the frame that shows one application. The Qt frame
// implements it; the catalogue keeps it as its opaque frame link.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/TAppFrameLink.h"

namespace korvel {

// The operation a frame last started.
enum TFrameRunMode : std::uint8_t {
  aFrameUpdate = 0,
  aFrameInstall = 1,
  aValidate = 2,
  aRepair = 3,
  aValidateAndRepair = 4,
};

// What UpdateUI is told.
enum TUpdateType : std::uint8_t {
  utUpdateComplete = 0,
  utInstallComplete = 1,
  utValidateComplete = 2,
  utRepairComplete = 3,
  utCancelledUpdate = 4,
  utCancelledInstall = 5,
  utBeforeInstall = 6,
  // The person cancelled the operation and it ended with the installation as it was.
  utCancelledByUser = 7,
};

class TAppFrame : public TAppFrameLink {
 public:
  // The application name the frame was created for.
  virtual std::string AppName() const = 0;
  virtual TFrameRunMode AppRunMode() const = 0;
  virtual void SetAppRunMode(TFrameRunMode mode) = 0;
  // The user pressed cancel during the current operation.
  virtual bool CancelState() const = 0;
  // The step text above the progress bar (translated by the frame).
  virtual void SetSetupName(const std::string& text) = 0;
  virtual void ShowProgressBar(bool visible) = 0;
  virtual void StepProgress(int step, int maxStep) = 0;
  // The verdict of a validation: correct when nothing is wrong or missing.
  virtual void ShowValidationResult(int wrongCount, int missingCount) = 0;
  virtual void ValidateAndRepair(const std::string& installedVersion) = 0;
  virtual void AutoRepair(const std::string& installedVersion) = 0;
  virtual void UpdateUI(TUpdateType updateType) = 0;
};

}  // namespace korvel
