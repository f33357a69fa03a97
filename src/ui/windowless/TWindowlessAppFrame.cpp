/*
 * Keeps one application's frame state without a window, sending the setup name to the terminal and
 * validate or repair requests to the operations. Each request is built by FState and leaves
 * through Raise, which asks for the operations anew every time.
 */
#include "ui/windowless/TWindowlessAppFrame.h"

#include "app/TApplicationOperations.h"
#include "catalogue/TKorvelApplication.h"

namespace korvel {

TWindowlessAppFrame::TWindowlessAppFrame(TKorvelApplication& application,
                                         std::function<TApplicationOperations*()> operations)
    : FKorvelApplication(application),
      FOperations(std::move(operations)),
      FState(FrameFactsOf(application)) {
  FState.Initialize();
}

void TWindowlessAppFrame::SetSetupName(const std::string& text) { FTerminalProgress.Show(text); }

void TWindowlessAppFrame::ShowProgressBar(bool visible) {
  FState.ShowProgressBar(visible);
  if (!visible) FTerminalProgress.EndLine();
}

void TWindowlessAppFrame::ValidateAndRepair(const std::string& installedVersion) {
  FState.SetInstalledAppVersion(installedVersion);
  Raise(FState.Validate());
  FState.SetAppRunMode(aValidateAndRepair);
}

void TWindowlessAppFrame::AutoRepair(const std::string& installedVersion) {
  FState.SetInstalledAppVersion(installedVersion);
  Raise(FState.Repair());
}

void TWindowlessAppFrame::UpdateUI(TUpdateType updateType) {
  // What the operation's end brings (its message) starts on a line of its own.
  FTerminalProgress.EndLine();
  // Fresh facts are taken from the application here; those given to FState in the constructor date
  // from its creation.
  FState.UpdateUI(updateType, FrameFactsOf(FKorvelApplication));
}

void TWindowlessAppFrame::Raise(const TFrameRequest& request) {
  // With no operations to hand it to, the request is dropped and not kept for later.
  if (TApplicationOperations* operations = FOperations())
    operations->HandleFrameRequest(FState.AppName(), request);
}

}  // namespace korvel
