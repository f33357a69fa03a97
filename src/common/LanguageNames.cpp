/*
 * Tells which language codes to look for and what to call them, from three fixed tables: the
 * candidate codes, the English names and the languages' own names. LanguageCaption tries the own
 * names first and falls back on LanguageName; neither consults the candidate list. Nothing in the
 * code ties the tables together, so a new language needs its code in the list and a row in at
 * least one name table, or its caption comes out empty. Searches run from the top and compare
 * whole codes, so rows need no sorting, but a second row for the same code would never be reached.
 */
#include "common/LanguageNames.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace korvel {
namespace {

// ISO 639-1 names; variants whose catalogues are pseudo-translations (xen_*) and the test
// codes have no name on purpose.
const std::pair<const char*, const char*> kNames[] = {
    {"aa", "Afar"}, {"ab", "Abkhazian"}, {"ae", "Avestan"}, {"af", "Afrikaans"},
    {"ak", "Akan"}, {"am", "Amharic"}, {"an", "Aragonese"}, {"ar", "Arabic"},
    {"as", "Assamese"}, {"av", "Avaric"}, {"ay", "Aymara"}, {"az", "Azerbaijani"},
    {"ba", "Bashkir"}, {"be", "Belarusian"}, {"bg", "Bulgarian"}, {"bh", "Bihari"},
    {"bi", "Bislama"}, {"bm", "Bambara"}, {"bn", "Bengali"}, {"bo", "Tibetan"},
    {"br", "Breton"}, {"bs", "Bosnian"}, {"ca", "Catalan"}, {"ce", "Chechen"},
    {"ch", "Chamorro"}, {"co", "Corsican"}, {"cr", "Cree"}, {"cs", "Czech"},
    {"cv", "Chuvash"}, {"cy", "Welsh"}, {"da", "Danish"}, {"de", "German"},
    {"dv", "Divehi"}, {"dz", "Dzongkha"}, {"ee", "Ewe"}, {"el", "Greek"},
    {"en", "English"}, {"eo", "Esperanto"}, {"es", "Spanish"}, {"et", "Estonian"},
    {"eu", "Basque"}, {"fa", "Persian"}, {"ff", "Fulah"}, {"fi", "Finnish"},
    {"fj", "Fijian"}, {"fo", "Faroese"}, {"fr", "French"}, {"fr_BE", "French (Belgium)"},
    {"fy", "Western Frisian"}, {"ga", "Irish"}, {"gd", "Scottish Gaelic"}, {"gl", "Galician"},
    {"gn", "Guarani"}, {"gu", "Gujarati"}, {"gv", "Manx"}, {"ha", "Hausa"},
    {"he", "Hebrew"}, {"hi", "Hindi"}, {"ho", "Hiri Motu"}, {"hr", "Croatian"},
    {"ht", "Haitian"}, {"hu", "Hungarian"}, {"hy", "Armenian"}, {"hz", "Herero"},
    {"ia", "Interlingua"}, {"id", "Indonesian"}, {"ie", "Interlingue"}, {"ig", "Igbo"},
    {"ii", "Sichuan Yi"}, {"ik", "Inupiaq"}, {"io", "Ido"}, {"is", "Icelandic"},
    {"it", "Italian"}, {"iu", "Inuktitut"}, {"ja", "Japanese"}, {"jv", "Javanese"},
    {"ka", "Georgian"}, {"kg", "Kongo"}, {"ki", "Kikuyu"}, {"kj", "Kuanyama"},
    {"kk", "Kazakh"}, {"kl", "Kalaallisut"}, {"km", "Khmer"}, {"kn", "Kannada"},
    {"ko", "Korean"}, {"kr", "Kanuri"}, {"ks", "Kashmiri"}, {"ku", "Kurdish"},
    {"kw", "Cornish"}, {"kv", "Komi"}, {"ky", "Kirghiz"}, {"la", "Latin"},
    {"lb", "Luxembourgish"}, {"lg", "Ganda"}, {"li", "Limburgish"}, {"ln", "Lingala"},
    {"lo", "Lao"}, {"lt", "Lithuanian"}, {"lu", "Luba-Katanga"}, {"lv", "Latvian"},
    {"mg", "Malagasy"}, {"mh", "Marshallese"}, {"mi", "Maori"}, {"mk", "Macedonian"},
    {"ml", "Malayalam"}, {"mn", "Mongolian"}, {"mo", "Moldavian"}, {"mr", "Marathi"},
    {"ms", "Malay"}, {"mt", "Maltese"}, {"my", "Burmese"}, {"na", "Nauru"},
    {"nb", "Norwegian Bokmal"}, {"nd", "North Ndebele"}, {"ne", "Nepali"}, {"ng", "Ndonga"},
    {"nl", "Dutch"}, {"nl_BE", "Flemish"}, {"nn", "Norwegian Nynorsk"}, {"no", "Norwegian"},
    {"nr", "South Ndebele"}, {"nv", "Navajo"}, {"ny", "Chichewa"}, {"oc", "Occitan"},
    {"oj", "Ojibwa"}, {"om", "Oromo"}, {"or", "Oriya"}, {"os", "Ossetian"},
    {"pa", "Punjabi"}, {"pi", "Pali"}, {"pl", "Polish"}, {"ps", "Pashto"},
    {"pt", "Portuguese"}, {"qu", "Quechua"}, {"rm", "Romansh"}, {"rn", "Rundi"},
    {"ro", "Romanian"}, {"ru", "Russian"}, {"rw", "Kinyarwanda"}, {"sa", "Sanskrit"},
    {"sc", "Sardinian"}, {"sd", "Sindhi"}, {"se", "Northern Sami"}, {"sg", "Sango"},
    {"si", "Sinhala"}, {"sk", "Slovak"}, {"sl", "Slovenian"}, {"sm", "Samoan"},
    {"sn", "Shona"}, {"so", "Somali"}, {"sq", "Albanian"}, {"sr", "Serbian"},
    {"ss", "Swati"}, {"st", "Southern Sotho"}, {"su", "Sundanese"}, {"sv", "Swedish"},
    {"sw", "Swahili"}, {"ta", "Tamil"}, {"te", "Telugu"}, {"tg", "Tajik"},
    {"th", "Thai"}, {"ti", "Tigrinya"}, {"tk", "Turkmen"}, {"tl", "Tagalog"},
    {"tn", "Tswana"}, {"to", "Tonga"}, {"tr", "Turkish"}, {"ts", "Tsonga"},
    {"tt", "Tatar"}, {"tw", "Twi"}, {"ty", "Tahitian"}, {"ug", "Uighur"},
    {"uk", "Ukrainian"}, {"ur", "Urdu"}, {"uz", "Uzbek"}, {"ve", "Venda"},
    {"vi", "Vietnamese"}, {"vo", "Volapuk"}, {"wa", "Walloon"}, {"wo", "Wolof"},
    {"xh", "Xhosa"}, {"yi", "Yiddish"}, {"yo", "Yoruba"}, {"za", "Zhuang"},
    {"zh", "Chinese"}, {"zu", "Zulu"},
};

// Each language's name in itself, as the people who read it write it at the head of a list
// (first letter upper case where the script has cases). Languages missing here are offered
// under their English name.
const std::pair<const char*, const char*> kOwnNames[] = {
    {"af", "Afrikaans"}, {"am", "አማርኛ"}, {"ar", "العربية"}, {"az", "Azərbaycan"},
    {"be", "Беларуская"}, {"bg", "Български"}, {"bn", "বাংলা"}, {"br", "Brezhoneg"},
    {"bs", "Bosanski"}, {"ca", "Català"}, {"cs", "Čeština"}, {"cy", "Cymraeg"}, {"da", "Dansk"},
    {"de", "Deutsch"}, {"el", "Ελληνικά"}, {"en", "English"}, {"eo", "Esperanto"},
    {"es", "Español"}, {"et", "Eesti"}, {"eu", "Euskara"}, {"fa", "فارسی"}, {"fi", "Suomi"},
    {"fo", "Føroyskt"}, {"fr", "Français"}, {"fr_BE", "Français (Belgique)"}, {"fy", "Frysk"},
    {"ga", "Gaeilge"}, {"gd", "Gàidhlig"}, {"gl", "Galego"}, {"gu", "ગુજરાતી"}, {"he", "עברית"},
    {"hi", "हिन्दी"}, {"hr", "Hrvatski"}, {"hu", "Magyar"}, {"hy", "Հայերեն"},
    {"id", "Bahasa Indonesia"}, {"is", "Íslenska"}, {"it", "Italiano"}, {"ja", "日本語"},
    {"ka", "ქართული"}, {"kk", "Қазақ тілі"}, {"km", "ខ្មែរ"}, {"kn", "ಕನ್ನಡ"}, {"ko", "한국어"},
    {"ky", "Кыргызча"}, {"la", "Latina"}, {"lb", "Lëtzebuergesch"}, {"lo", "ລາວ"},
    {"lt", "Lietuvių"}, {"lv", "Latviešu"}, {"mk", "Македонски"}, {"ml", "മലയാളം"},
    {"mn", "Монгол"}, {"mr", "मराठी"}, {"ms", "Bahasa Melayu"}, {"mt", "Malti"},
    {"nb", "Norsk bokmål"}, {"ne", "नेपाली"}, {"nl", "Nederlands"}, {"nl_BE", "Vlaams"},
    {"nn", "Norsk nynorsk"}, {"no", "Norsk"}, {"oc", "Occitan"}, {"pa", "ਪੰਜਾਬੀ"}, {"pl", "Polski"},
    {"pt", "Português"}, {"ro", "Română"}, {"ru", "Русский"}, {"si", "සිංහල"}, {"sk", "Slovenčina"},
    {"sl", "Slovenščina"}, {"sq", "Shqip"}, {"sr", "Српски"}, {"sv", "Svenska"},
    {"sw", "Kiswahili"}, {"ta", "தமிழ்"}, {"te", "తెలుగు"}, {"th", "ไทย"}, {"tr", "Türkçe"},
    {"uk", "Українська"}, {"ur", "اردو"}, {"uz", "Oʻzbek"}, {"vi", "Tiếng Việt"}, {"zh", "中文"},
};

}  // namespace

// Hands out one shared list instead of a copy. It is built on the first call, which C++ runs only
// once even when several threads arrive together, and the reference stays valid until static
// objects are destroyed at program exit.
const std::vector<std::string>& CandidateLanguageCodes() {
  // The sequence is not strictly alphabetical: the xen_ codes follow "en", "kw" stands before
  // "kv", and "test", "decorate" and "xxxx" close the list. A new code therefore goes where it
  // should be offered. Those three and the xen_ codes have no row in either name table, so a
  // caller that walks this list must expect empty names.
  static const std::vector<std::string> codes = {
      "aa", "ab", "ae", "af", "ak", "am", "an", "ar", "as", "av", "ay", "az", "ba", "be",
      "bg", "bh", "bi", "bm", "bn", "bo", "br", "bs", "ca", "ce", "ch", "co", "cr", "cs",
      "cv", "cy", "da", "de", "dv", "dz", "ee", "el", "en", "xen_US", "xen_GB", "xen_AU",
      "eo", "es", "et", "eu", "fa", "ff", "fi", "fj", "fo", "fr", "fr_BE", "fy", "ga", "gd",
      "gl", "gn", "gu", "gv", "ha", "he", "hi", "ho", "hr", "ht", "hu", "hy", "hz", "ia",
      "id", "ie", "ig", "ii", "ik", "io", "is", "it", "iu", "ja", "jv", "ka", "kg", "ki",
      "kj", "kk", "kl", "km", "kn", "ko", "kr", "ks", "ku", "kw", "kv", "ky", "la", "lb",
      "lg", "li", "ln", "lo", "lt", "lu", "lv", "mg", "mh", "mi", "mk", "ml", "mn", "mo",
      "mr", "ms", "mt", "my", "na", "nb", "nd", "ne", "ng", "nl", "nl_BE", "nn", "no", "nr",
      "nv", "ny", "oc", "oj", "om", "or", "os", "pa", "pi", "pl", "ps", "pt", "qu", "rm",
      "rn", "ro", "ru", "rw", "sa", "sc", "sd", "se", "sg", "si", "sk", "sl", "sm", "sn",
      "so", "sq", "sr", "ss", "st", "su", "sv", "sw", "ta", "te", "tg", "th", "ti", "tk",
      "tl", "tn", "to", "tr", "ts", "tt", "tw", "ty", "ug", "uk", "ur", "uz", "ve", "vi",
      "vo", "wa", "wo", "xh", "yi", "yo", "za", "zh", "zu", "test", "decorate", "xxxx"};
  return codes;
}

std::string LanguageName(const std::string& code) {
  // A linear search suits this table because its rows are not fully sorted ("kw" precedes "kv"); a
  // binary search could miss rows.
  for (const auto& [key, name] : kNames) {
    // Comparing a std::string with the key compares characters, not pointers. The match is exact
    // and respects case: "fr_BE" gives "French (Belgium)", while "FR" or "fr_CA" matches nothing
    // and does not fall back on "fr".
    if (code == key) return name;
  }
  // An empty string is the only sign of an unknown code; LanguageCaption relies on it below.
  return {};
}

// Takes the first name it finds in two steps. "nl_BE" is in the own names and gives "Vlaams"; "aa"
// is not, so LanguageName supplies "Afar"; "xxxx" is in neither table and gives an empty text.
std::string LanguageCaption(const std::string& code) {
  for (const auto& [key, name] : kOwnNames) {
    // Returned exactly as the table has it. Many of these names begin with a character of several
    // UTF-8 bytes, such as "Čeština", which the byte-wise upper-casing below could not handle, so
    // the table itself must hold the right capital.
    if (code == key) return name;
  }
  std::string name = LanguageName(code);
  // An empty name has no first letter to change and goes back as it is, so the caller can still
  // recognise an unknown code.
  if (!name.empty()) {
    // Changes a single byte, which is enough because the English names are plain ASCII. They
    // already begin with a capital, so this matters only for a row added in lower case. The cast
    // to unsigned char is needed because toupper is undefined for negative values other than EOF.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  }
  return name;
}

}  // namespace korvel
