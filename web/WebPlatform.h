#pragma once
// The engine's platform services in the browser: the debug log on the console (its verbose
// level), outside links in a new tab, the language of navigator.language, the local date and
// time of the page, navigator.vibrate where the browser has it. A page cannot close its tab,
// so the game cannot quit.
#include <string>

#include "engine/core/Engine.h"

namespace web {

class WebPlatform final : public engine::Platform {
public:
    explicit WebPlatform(engine::Vec2 screen) : screen_(screen) {}
    void log(std::string_view line) override;
    void openLink(std::string_view url) override;
    std::string systemLanguage() override;
    engine::DateTime startDateTime() override { return start_; }
    engine::Vec2 screenSize() override { return screen_; }
    void vibrate(int milliseconds) override;
    bool canQuit() override { return false; }

private:
    engine::Vec2 screen_;
    engine::DateTime start_ = localNow();
    static engine::DateTime localNow();
};

// The browser's locale text ("ru-RU", "en-GB", ...).
std::string browserLocale();
// The local time as "YYYYMMDD-HHMMSS" (names of kept-aside entries).
std::string localStamp();
// A line on the browser's console as a warning.
void consoleWarn(std::string_view line);

}  // namespace web
