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
  TApplicationOperations* operations = FOperations();
  if (operations == nullptr) return;
  const std::string name = FState.AppName();
  switch (request.Event) {
    case TFrameEvent::None:
      return;
    case TFrameEvent::Validate:
      operations->StartValidation(name, request.InstalledVersion);
      return;
    case TFrameEvent::Update:
      operations->StartUpdate(name, request.InstalledVersion, request.Version);
      return;
    case TFrameEvent::Install:
      operations->StartInstall(name, request.Version);
      return;
    case TFrameEvent::ViewVersionChange:
      operations->ShowChangeLog(name, request.InstalledVersion, request.Version);
      return;
    case TFrameEvent::ViewValidationResult:
      operations->ShowValidationReport(name);
      return;
    case TFrameEvent::Cancel:
      operations->CancelApplicationTasks(name);
      return;
  }
}

}  // namespace korvel
