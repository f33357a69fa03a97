// "popup": the new-items popup that a client in the tray shows after a refresh found news.
#include <memory>

#include "app/TTrayState.h"
#include "screenshot_scene.h"
#include "ui/tray/TfrmPopupManager.h"

namespace korvel::screenshots {
namespace {

const bool kRegistered = RegisterWidgetScene("popup", [] {
  return std::make_unique<TfrmPopupManager>(QString::fromStdString(TTrayState::GetNewItemsText(true, true)));
});

}  // namespace
}  // namespace korvel::screenshots
