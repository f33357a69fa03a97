/*
 * Builds the list of languages to offer, marks the one in use, and holds the chooser that asks the
 * person. The mark comes from the remembered code or, when that is blank, from the desktop's
 * environment variables. The installed chooser is shared by the whole process, and a mutex guards
 * both its replacement and its reading.
 */
#include "common/ChooseLanguage.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "common/LanguageNames.h"
#include "common/StringUtils.h"

namespace korvel {
namespace {

std::mutex g_chooserMutex;
std::shared_ptr<TLanguageChooser> g_chooser;

std::string UpperTrimmed(const std::string& text) { return UpperAscii(TrimBlanks(text)); }

// The index of the choice a language code selects: the code itself, else its base language.
std::optional<std::size_t> SelectedIndex(const std::vector<TLanguageChoice>& choices,
                                         const std::string& code) {
  const std::string wanted = UpperTrimmed(code);
  if (wanted.empty()) return std::nullopt;
  // Each attempt scans the whole list before the next, so an exact "de_AT" wins even when "de"
  // stands earlier. A code that begins with a separator has no base language to try.
  std::vector<std::string> tries{wanted};
  const auto cut = wanted.find_first_of("_-@");
  if (cut != std::string::npos && cut > 0) tries.push_back(wanted.substr(0, cut));
  for (const auto& attempt : tries) {
    for (std::size_t index = 0; index < choices.size(); ++index) {
      if (UpperTrimmed(choices[index].Code) == attempt) return index;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<TLanguageChoice> LanguageChoicesFor(const std::vector<std::string>& codes,
                                                const std::string& defaultCode) {
  std::vector<TLanguageChoice> choices;
  for (const auto& code : codes) {
    if (choices.size() == kMaxOfferedLanguages) break;
    TLanguageChoice choice;
    choice.Code = code;
    choice.Caption = LanguageCaption(code);
    choices.push_back(std::move(choice));
  }
  const std::string current = TrimBlanks(defaultCode).empty() ? DesktopLanguage() : defaultCode;
  // Searched after the cut to the maximum, so a language left out is not marked, and possibly none
  // is. The first match alone is marked, even if a code occurs twice.
  if (const auto index = SelectedIndex(choices, current)) choices[*index].Selected = true;
  return choices;
}

std::string DesktopLanguage() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string language = value;
    // LANGUAGE is a priority list; gettext ignores it under the C locale, but it still says
    // what the person wants to read.
    language = language.substr(0, language.find(':'));
    language = language.substr(0, language.find_first_of(".@"));
    // The first variable that is set decides: LC_ALL=C gives an empty result even when LANG names
    // German.
    if (language.empty() || language == "C" || language == "POSIX") return {};
    return language;
  }
  return {};
}

void InstallLanguageChooser(std::shared_ptr<TLanguageChooser> chooser) {
  std::lock_guard lock(g_chooserMutex);
  g_chooser = std::move(chooser);
}

// Returns a shared copy, so a chooser in use stays alive when another thread replaces or removes
// it.
std::shared_ptr<TLanguageChooser> CurrentLanguageChooser() {
  std::lock_guard lock(g_chooserMutex);
  return g_chooser;
}

}  // namespace korvel
