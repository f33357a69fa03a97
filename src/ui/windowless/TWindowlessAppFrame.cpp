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
  FState.UpdateUI(updateType, FrameFactsOf(FKorvelApplication));
}

void TWindowlessAppFrame::Raise(const TFrameRequest& request) {
  if (TApplicationOperations* operations = FOperations())
    operations->HandleFrameRequest(FState.AppName(), request);
}

}  // namespace korvel
