/*
 * Turns a locale text into an English language name by cutting out its language code and looking
 * that up in a fixed table. The environment function passes on the first variable that is set.
 * Both answer "Unknown" rather than fail.
 */
#include "engine/runner/Locale.h"

#include <cctype>
#include <cstdlib>
#include <utility>

namespace engine {

namespace {
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"af", "Afrikaans"},  {"ar", "Arabic"},    {"be", "Belarusian"}, {"bg", "Bulgarian"},  {"ca", "Catalan"},
    {"cs", "Czech"},      {"da", "Danish"},    {"de", "German"},     {"el", "Greek"},      {"en", "English"},
    {"es", "Spanish"},    {"et", "Estonian"},  {"eu", "Basque"},     {"fi", "Finnish"},    {"fo", "Faroese"},
    {"fr", "French"},     {"he", "Hebrew"},    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"is", "Icelandic"},
    {"it", "Italian"},    {"ja", "Japanese"},  {"kk", "Kazakh"},     {"ko", "Korean"},     {"lt", "Lithuanian"},
    {"lv", "Latvian"},    {"nb", "Norwegian"}, {"nl", "Dutch"},      {"no", "Norwegian"},  {"pl", "Polish"},
    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sk", "Slovak"},     {"sl", "Slovenian"},
    {"sr", "Serbian"},    {"sv", "Swedish"},   {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},
    {"vi", "Vietnamese"}, {"zh", "Chinese"},
};
}  // namespace

std::string languageOfLocale(std::string_view locale) {
    std::string code;
    for (char c : locale) {
        // Stops before the region, encoding or modifier, so "pt-BR" and "PT_br.UTF-8" both leave
        // "pt". The cast below keeps tolower defined for bytes above 127.
        if (c == '_' || c == '.' || c == '@' || c == '-') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& [k, name] : kLanguages) {
        if (code == k) return std::string(name);
    }
    return "Unknown";
}

std::string systemLanguageFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first non-empty variable decides, even when the table lacks its language: LC_ALL=C
        // gives "Unknown" although LANG may be "ru_RU".
        if (v && *v) return languageOfLocale(v);
    }
    return "Unknown";
}

}  // namespace engine
