#include "common/Translate.h"

#include <cstring>

#include <algorithm>
#include <memory>
#include <mutex>

#include "common/ChooseLanguage.h"
#include "common/LanguageNames.h"
#include "common/MessageDialogs.h"
#include "common/MoCatalogue.h"
#include "common/ParametersParser.h"
#include "common/StringUtils.h"
#include "platform/KnownFolders.h"
#include "platform/SettingsStore.h"

namespace korvel {
namespace {

struct TTranslationState {
  std::mutex mutex;
  bool active = false;
  std::string language;
  std::shared_ptr<const TMoCatalogue> catalogue;
  std::string programFolderOverride;
};

TTranslationState& State() {
  static TTranslationState state;
  return state;
}

// Language codes come from the command line and the settings store and become part of a
// path; only the characters of real locale names are let through.
bool IsPlainLanguageCode(const std::string& code) {
  if (code.empty() || code.size() > 32) return false;
  return std::all_of(code.begin(), code.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '@';
  });
}

// The catalogue of a language; a regional code without a catalogue of its own falls back to
// its base language ("de_AT" → "de"), as locale names do elsewhere on this platform.
std::shared_ptr<const TMoCatalogue> LoadLanguageCatalogue(const std::string& code) {
  std::vector<std::string> tries{code};
  const auto cut = code.find_first_of("_-@");
  if (cut != std::string::npos && cut > 0) tries.push_back(code.substr(0, cut));
  for (const auto& attempt : tries) {
    const std::string path = CataloguePath(attempt);
    if (path.empty()) continue;
    auto catalogue = std::make_shared<TMoCatalogue>();
    if (catalogue->LoadFromFile(path)) return catalogue;
  }
  return nullptr;
}

void SwitchLanguage(const std::string& code) {
  auto catalogue = LoadLanguageCatalogue(code);
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.language = code;
  state.catalogue = std::move(catalogue);
}

std::string ReplaceEscapes(const std::string& text) {
  if (text.find('\\') == std::string::npos) return text;
  std::string result;
  result.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      result += text[i + 1] == 'n' ? kLineBreak : "\t";
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string ChooseFromList(const std::string& defaultCode) {
  const auto languages = ListAvailableLanguages();
  if (languages.empty()) return {};
  if (languages.size() == 1) return languages.front();
  const auto chooser = CurrentLanguageChooser();
  if (!chooser) return {};
  return chooser->ChooseLanguage(LanguageChoicesFor(languages, defaultCode));
}

// The printf conversions of a text, in order ("%%" excluded).
std::string Placeholders(const std::string& text) {
  std::string conversions;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0123456789.*hlLqjzt", text[j]) != nullptr) ++j;
    if (j < text.size() && text[j] != '%') conversions += text[j];
    i = j;
  }
  return conversions;
}

// Many texts are printf formats filled in by the caller. A translation whose place holders
// differ from the original's would make the formatter read arguments that were never passed,
// so such a translation is not used.
bool SamePlaceholders(const std::string& original, const std::string& translation) {
  return Placeholders(original) == Placeholders(translation);
}

}  // namespace

void InitTranslation(const std::string& forcedLanguage, bool translationOff) {
  if (translationOff) return;
  std::string language;
  if (!forcedLanguage.empty()) {
    SaveLanguage(forcedLanguage);
    language = forcedLanguage;
  } else {
    language = GetLanguage(false, true);
  }
  if (!language.empty()) SwitchLanguage(language);
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.active = !language.empty();
}

bool TranslationActive() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  return state.active;
}

std::string CurrentLanguage() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  return state.active ? state.language : std::string();
}

std::string TranslateText(const std::string& text) {
  std::shared_ptr<const TMoCatalogue> catalogue;
  {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (state.active) catalogue = state.catalogue;
  }
  if (catalogue && !text.empty()) {
    const std::string* translated = catalogue->Find(text);
    if (translated != nullptr && SamePlaceholders(text, *translated)) return ReplaceEscapes(*translated);
  }
  return ReplaceEscapes(text);
}

std::string GetLanguage(bool forceSelection, bool mayUseDialog) {
  const std::string commandLine =
      TrimBlanks(TParametersParser::GetParser().GetParamValue("language", ""));
  if (!commandLine.empty()) return commandLine;

  const std::string folder = ProgramFolder();
  const auto remembered = TSettingsStore::User().ReadString(kLanguageKey, folder);
  std::string result = remembered.value_or("");
  const bool dialogNeeded = result.empty() || forceSelection;
  if (dialogNeeded && mayUseDialog && CurrentLanguageChooser()) {
    result = ChooseFromList(result);
    SaveLanguage(result);
  }
  return result;
}

void SaveLanguage(const std::string& code) {
  TSettingsStore::User().WriteString(kLanguageKey, ProgramFolder(), code);
}

void ResetLanguage(bool notifyUser) {
  TSettingsStore::User().DeleteValue(kLanguageKey, ProgramFolder());
  if (!notifyUser) return;
  const std::string english =
      "The language has been reset. Restart the application to apply this change.";
  const std::string translated = TranslateText(english);
  const std::string message =
      translated == english ? translated : translated + kBlankLine + english;
  ShowInfoMessage(message, TranslateText("Language reset"));
}

std::vector<std::string> ListAvailableLanguages() {
  std::vector<std::string> languages;
  for (const auto& code : CandidateLanguageCodes()) {
    if (code == "es") continue;  // Spanish is never offered
    TMoCatalogue probe;
    if (probe.LoadFromFile(CataloguePath(code))) languages.push_back(code);
  }
  const bool hasEnglish =
      std::find(languages.begin(), languages.end(), "en") != languages.end() ||
      std::find(languages.begin(), languages.end(), "en-US") != languages.end();
  if (languages.size() > 1 && !hasEnglish) languages.insert(languages.begin(), "en");
  return languages;
}

std::string ProgramFolder() {
  {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.programFolderOverride.empty()) return state.programFolderOverride;
  }
  return ExecutableFolder();
}

std::string CataloguePath(const std::string& code) {
  if (!IsPlainLanguageCode(code)) return {};
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return folder + "locale/" + code + "/LC_MESSAGES/default.mo";
}

void SetProgramFolderForTesting(const std::string& folder) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.programFolderOverride = folder;
  if (!folder.empty() && folder.back() != '/') state.programFolderOverride += '/';
}

void ResetTranslationForTesting() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.active = false;
  state.language.clear();
  state.catalogue.reset();
}

}  // namespace korvel
