// "firewall": the first run's notice about the firewall.
#include <memory>

#include "screenshot_scene.h"
#include "ui/dialogs/TfrmFirewall.h"

namespace korvel::screenshots {
namespace {

const bool kRegistered = RegisterWidgetScene("firewall", [] { return std::make_unique<TfrmFirewall>(); });

}  // namespace
}  // namespace korvel::screenshots
