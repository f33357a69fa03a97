// "language": the language dialog as a first interactive start shows it with the catalogues
// the client ships, the desktop's language (here German) chosen.
#include <memory>

#include "common/ChooseLanguage.h"
#include "screenshot_scene.h"
#include "ui/dialogs/TFrmChooseLanguage.h"

namespace korvel::screenshots {
namespace {

const bool kRegistered = RegisterWidgetScene("language", [] {
  return std::make_unique<TFrmChooseLanguage>(LanguageChoicesFor({"de", "en"}, "de"));
});

}  // namespace
}  // namespace korvel::screenshots
