// The language choice a person makes when several catalogues exist: the interface the user
// interface installs, and the choices it offers.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace korvel {

// At most this many languages are offered; later ones in the list are left out.
constexpr std::size_t kMaxOfferedLanguages = 10;

// One offered language.
struct TLanguageChoice {
  std::string Code;     // the code stored with the choice
  std::string Caption;  // LanguageCaption: its own name, else English; empty for an unknown code
  bool Selected = false;
};

// The choices for a list of codes: the first kMaxOfferedLanguages codes in order. The language
// in use starts selected: defaultCode (the remembered choice), or the desktop's language when
// nothing is remembered. Codes compare without regard to case, and a regional code that is not
// offered selects its base language ("de_AT" selects "de").
std::vector<TLanguageChoice> LanguageChoicesFor(const std::vector<std::string>& codes,
                                                const std::string& defaultCode);

// The language the desktop session speaks, from LANGUAGE (its first entry), LC_ALL, LC_MESSAGES
// or LANG, the first one set, without encoding and modifier ("de_DE.UTF-8" → "de_DE"); empty
// for the C and POSIX locales, which name no language.
std::string DesktopLanguage();

// Asks the person for a language. Implemented by the user interface (a modal dialog that
// closes only with a choice); called on the interface thread.
class TLanguageChooser {
 public:
  virtual ~TLanguageChooser() = default;
  // Shows choices (from LanguageChoicesFor) and returns the chosen code.
  virtual std::string ChooseLanguage(const std::vector<TLanguageChoice>& choices) = 0;
};

// Installs the chooser (nullptr removes it). Without one, no language is ever asked for.
void InstallLanguageChooser(std::shared_ptr<TLanguageChooser> chooser);
std::shared_ptr<TLanguageChooser> CurrentLanguageChooser();

}  // namespace korvel
