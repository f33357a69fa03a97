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
  std::string Caption;  // English name, first letter upper case; empty for an unknown code
  bool Selected = false;
};

// The choices for a list of codes: the first kMaxOfferedLanguages codes in order. The choice
// whose caption in upper case equals the trimmed default in upper case starts selected (the
// last such one, as with radio buttons).
std::vector<TLanguageChoice> LanguageChoicesFor(const std::vector<std::string>& codes,
                                                const std::string& defaultCode);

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
