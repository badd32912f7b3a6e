#pragma once
// The browser as the runner's host: the scene and config files compiled into the module
// (web/EmbeddedScenes.h), outside links in a new tab, the language of navigator.language, the
// page's local date and time. The front end, the page's canvas, is web/main_web's. (The debug
// log, with --log -, goes to the console as the module's stderr.)
#include <string>

#include "engine/runner/Host.h"

namespace web {

class WebHost : public engine::Host {
public:
    std::unique_ptr<engine::SceneLibrary> loadScenes(const std::string& dir, const engine::Registry& registry,
                                                     std::vector<engine::Problem>& problems) override;
    std::optional<std::string> readFile(const std::string& path) override;
    void openLink(std::string_view url) override;
    std::string systemLanguage() override;
    engine::DateTime localNow() override;
    // One entry of the page's localStorage: "<app>.store".
    std::string defaultStorePath(std::string_view appName, std::string& why) override;
};

// The browser's locale text ("ru-RU", "en-GB", ...).
std::string browserLocale();
// The local time as "YYYYMMDD-HHMMSS" (names of kept-aside entries).
std::string localStamp();
// A line on the browser's console as a warning.
void consoleWarn(std::string_view line);
// A short buzz through navigator.vibrate, where the browser has it (nothing elsewhere).
void vibrate(int milliseconds);

}  // namespace web
