// Run-time translation of user-visible texts and the choice of the language.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// The line break that translated texts use for the sequence backslash-n.
inline constexpr const char* kLineBreak = "\r\n";
// Two paragraphs of a message are joined by this.
inline constexpr const char* kBlankLine = "\r\n\r\n";

// Where the remembered language lives in the user settings store; the value name is the
// program folder, so each installation keeps its own choice.
inline constexpr const char* kLanguageKey = "Software\\Korvel\\Language";

// Starts translation once at program start, before any window exists. With translationOff
// (the run-time flag TRANSLATION_OFF) nothing is read, asked or stored and texts stay English.
// A non-empty forcedLanguage is remembered and used; otherwise GetLanguage(false, true).
void InitTranslation(const std::string& forcedLanguage = "", bool translationOff = false);

// Whether texts are being translated.
bool TranslationActive();

// The language switched to by InitTranslation; empty when translation is off.
std::string CurrentLanguage();

// The translation of text (itself when there is none or translation is off); then every
// backslash-n becomes kLineBreak and every backslash-t a tab. Safe from any thread.
std::string TranslateText(const std::string& text);

// The language to use: a non-blank --language value (trimmed, nothing stored); otherwise the
// remembered value for this program folder, asking the person (through the installed
// language chooser, when mayUseDialog) when none is remembered or forceSelection is set.
std::string GetLanguage(bool forceSelection, bool mayUseDialog);

// Remembers the language for this program folder.
void SaveLanguage(const std::string& code);

// Forgets the language of this program folder; with notifyUser says so in an information box.
void ResetLanguage(bool notifyUser);

// Codes of the languages a catalogue exists for, in candidate order; "es" never, and "en"
// first when several remain and no English one is among them.
std::vector<std::string> ListAvailableLanguages();

// The folder the program runs from (trailing '/'), which holds locale/ and names the
// remembered language value.
std::string ProgramFolder();

// The catalogue path of a language: <program folder>locale/<code>/LC_MESSAGES/default.mo.
// Empty for a code that is not a plain language code (so it can never point elsewhere).
std::string CataloguePath(const std::string& code);

// Test seams: run as if the program lived in folder ("" restores the real one), and return to
// the state before InitTranslation.
void SetProgramFolderForTesting(const std::string& folder);
void ResetTranslationForTesting();

}  // namespace korvel
