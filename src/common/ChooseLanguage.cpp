#include "common/ChooseLanguage.h"

#include <mutex>

#include "common/LanguageNames.h"
#include "common/StringUtils.h"

namespace korvel {
namespace {

std::mutex g_chooserMutex;
std::shared_ptr<TLanguageChooser> g_chooser;

std::string UpperTrimmed(const std::string& text) { return UpperAscii(TrimBlanks(text)); }

}  // namespace

std::vector<TLanguageChoice> LanguageChoicesFor(const std::vector<std::string>& codes,
                                                const std::string& defaultCode) {
  const std::string wanted = UpperTrimmed(defaultCode);
  std::vector<TLanguageChoice> choices;
  for (const auto& code : codes) {
    if (choices.size() == kMaxOfferedLanguages) break;
    TLanguageChoice choice;
    choice.Code = code;
    choice.Caption = LanguageCaption(code);
    if (UpperTrimmed(choice.Caption) == wanted) {
      // Radio buttons: selecting one clears the one selected before.
      for (auto& earlier : choices) earlier.Selected = false;
      choice.Selected = true;
    }
    choices.push_back(std::move(choice));
  }
  return choices;
}

void InstallLanguageChooser(std::shared_ptr<TLanguageChooser> chooser) {
  std::lock_guard lock(g_chooserMutex);
  g_chooser = std::move(chooser);
}

std::shared_ptr<TLanguageChooser> CurrentLanguageChooser() {
  std::lock_guard lock(g_chooserMutex);
  return g_chooser;
}

}  // namespace korvel
