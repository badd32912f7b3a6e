#pragma once
// The system language as a name ("Russian", "English", "Ukrainian", ...; "Unknown" when
// unset or "C"), taken from LC_ALL, then LC_MESSAGES, then LANG.
#include <string>
#include <string_view>

namespace engine {

// Name of the language of a locale text such as "ru_RU.UTF-8", "uk_UA", "en".
std::string languageOfLocale(std::string_view locale);
// The language of this process's environment.
std::string systemLanguageFromEnvironment();

}  // namespace engine
