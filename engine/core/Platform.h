#pragma once
// What the engine asks of the machine it runs on: the services that differ between the
// headless runner, the desktop and the browser, and the local date and time they report.
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace engine {

struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Services that differ between the headless runner, the desktop and the browser.
struct Platform {
    virtual ~Platform() = default;
    // Debug log: one value per line.
    virtual void log(std::string_view line) = 0;
    // Whether the debug log goes anywhere: where it does not, a line need not be made at all.
    virtual bool keepsLog() const { return true; }
    // Opens an outside link (argument list, never a shell). Headless: written to stderr.
    virtual void openLink(std::string_view url) = 0;
    // "Russian", "English", ... or "Unknown".
    virtual std::string systemLanguage() = 0;
    // Local date and time at the first frame; the engine advances it with unscaled time.
    virtual DateTime startDateTime() = 0;
    // Screen size in pixels (origin top left, y down).
    virtual Vec2 screenSize() = 0;
    // A short buzz of the device (a phone's vibration motor, a game controller's rumble);
    // nothing where there is none.
    virtual void vibrate(int /*milliseconds*/) {}
    // False where the game cannot end itself (a browser page cannot close its tab).
    virtual bool canQuit() { return true; }
};

}  // namespace engine
