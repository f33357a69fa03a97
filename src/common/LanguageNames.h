// Language codes the client looks for catalogues of, their English names and their own names.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// Every code a catalogue may exist for, in the order languages are offered.
const std::vector<std::string>& CandidateLanguageCodes();

// The English name of a language code ("de" → "German"); empty for a code the table lacks.
std::string LanguageName(const std::string& code);

// The name as a choice shows it: the language's own name ("Deutsch") so that a person who reads
// only that language finds it, else the English name with its first letter upper case; empty
// for an unknown code.
std::string LanguageCaption(const std::string& code);

}  // namespace korvel
