// "language": the language dialog as a first interactive start shows it with three catalogues.
#include <memory>

#include "common/ChooseLanguage.h"
#include "screenshot_scene.h"
#include "ui/dialogs/TFrmChooseLanguage.h"

namespace korvel::screenshots {
namespace {

const bool kRegistered = RegisterWidgetScene("language", [] {
  return std::make_unique<TFrmChooseLanguage>(LanguageChoicesFor({"en", "de", "fr"}, ""));
});

}  // namespace
}  // namespace korvel::screenshots
