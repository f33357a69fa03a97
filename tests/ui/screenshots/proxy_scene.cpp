// "proxy": the log-in dialog for a proxy that demands one.
#include <memory>

#include "screenshot_scene.h"
#include "ui/dialogs/TFrmProxyAuthentication.h"

namespace korvel::screenshots {
namespace {

const bool kRegistered = RegisterWidgetScene(
    "proxy", [] { return std::make_unique<TFrmProxyAuthentication>("proxy.example.com:3128"); });

}  // namespace
}  // namespace korvel::screenshots
