// The frame of one application when the client runs without a screen: the same state and the
// same requests to the application operations as the window's frame, with nothing drawn.
#pragma once

#include <functional>
#include <string>

#include "app/TAppFrame.h"
#include "app/TAppFrameState.h"
#include "common/TTerminalProgress.h"

namespace korvel {

class TApplicationOperations;
class TKorvelApplication;

class TWindowlessAppFrame : public TAppFrame {
 public:
  TWindowlessAppFrame(TKorvelApplication& application,
                      std::function<TApplicationOperations*()> operations);

  std::string AppName() const override { return FState.AppName(); }
  TFrameRunMode AppRunMode() const override { return FState.AppRunMode(); }
  void SetAppRunMode(TFrameRunMode mode) override { FState.SetAppRunMode(mode); }
  bool CancelState() const override { return FState.CancelState(); }
  // The step and its figures on standard error, when that is a terminal.
  void SetSetupName(const std::string& text) override;
  void ShowProgressBar(bool visible) override;
  void StepProgress(int, int) override {}
  void ShowValidationResult(int wrongCount, int missingCount) override {
    FState.ShowValidationResult(wrongCount, missingCount);
  }
  void ValidateAndRepair(const std::string& installedVersion) override;
  void AutoRepair(const std::string& installedVersion) override;
  void UpdateUI(TUpdateType updateType) override;

 private:
  // Hands a request on to the operations, as the window's buttons do.
  void Raise(const TFrameRequest& request);

  TKorvelApplication& FKorvelApplication;
  std::function<TApplicationOperations*()> FOperations;
  TAppFrameState FState;
  TTerminalProgress FTerminalProgress{stderr};
};

}  // namespace korvel
