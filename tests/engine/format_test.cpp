// Numbers as text and the system language name.
#include <gtest/gtest.h>

#include "engine/core/Format.h"
#include "engine/core/Ref.h"
#include "engine/runner/Locale.h"

// Pins down the exact text of formatted numbers, strict integer parsing, and the language name
// derived from a locale. Most checks pass their input directly; the last test goes through
// process-wide environment variables, so its steps build on each other.
TEST(Format, NumbersArePlainDecimalWithWholeFloatsWithoutDecimals) {
    EXPECT_EQ(engine::formatNumber(13.0f), "13");
    // Negative zero carries a sign bit that must not show up as "-0".
    EXPECT_EQ(engine::formatNumber(-0.0f), "0");
    // 12.2f widened to double is about 12.1999998, so the digits must suit float precision.
    EXPECT_EQ(engine::formatNumber(12.2f), "12.2");
    EXPECT_EQ(engine::formatNumber(0.5f), "0.5");
    EXPECT_EQ(engine::formatNumber(1234567), "1234567");
    EXPECT_EQ(engine::formatNumber(-42), "-42");
    EXPECT_EQ(engine::formatNumber(2.5), "2.5");
}

TEST(Format, ParseIntAcceptsOnlyWholeNumbersAndStopsOtherwise) {
    EXPECT_EQ(engine::parseInt("150"), 150);
    EXPECT_EQ(engine::parseInt("-7"), -7);
    EXPECT_EQ(engine::parseInt("+3"), 3);
    // Partial matches such as "12a" throw too, as does a value beyond 32-bit int.
    for (const char* bad : {"", " 1", "1 ", "12a", "1.5", "99999999999", "-"})
        EXPECT_THROW(engine::parseInt(bad), engine::MissingObject) << bad;
}

TEST(Locale, LanguageNamesComeFromTheLocaleText) {
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU.UTF-8", "Russian"}, {"uk_UA", "Ukrainian"}, {"en_US.UTF-8", "English"}, {"en", "English"},
        {"de_DE@euro", "German"},   {"C", "Unknown"},       {"POSIX", "Unknown"},       {"", "Unknown"},
    };
    for (const auto& [loc, name] : cases) EXPECT_EQ(engine::languageOfLocale(loc), name) << loc;
}

TEST(Locale, EnvironmentOrderIsLcAllThenLcMessagesThenLang) {
    // Set but empty counts as absent, so LC_MESSAGES decides and beats LANG.
    setenv("LC_ALL", "", 1);
    setenv("LC_MESSAGES", "ru_RU.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(engine::systemLanguageFromEnvironment(), "Russian");
    setenv("LC_ALL", "uk_UA.UTF-8", 1);
    EXPECT_EQ(engine::systemLanguageFromEnvironment(), "Ukrainian");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    EXPECT_EQ(engine::systemLanguageFromEnvironment(), "Unknown");
}
