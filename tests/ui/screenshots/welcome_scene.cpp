// "welcome": the first run's welcome dialog.
#include <memory>

#include "screenshot_scene.h"
#include "ui/dialogs/TfrmWelcome.h"

namespace korvel::screenshots {
namespace {

const bool kRegistered = RegisterWidgetScene("welcome", [] { return std::make_unique<TfrmWelcome>(); });

}  // namespace
}  // namespace korvel::screenshots
