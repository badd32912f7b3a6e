#pragma once
// Whether the window system says the window is fully covered by other windows, so that the
// front end draws nothing while nobody can see it. Only X11 reports it (VisibilityNotify, for
// the windows that ask for it; a compositing window manager reports every window as seen);
// elsewhere, and where the window system will not say, the window counts as seen.
#include <SDL.h>

namespace app {

class WindowCover {
public:
    // Asks the window system to report the window's visibility, where it can.
    explicit WindowCover(SDL_Window* window);
    // Looks at an event of the window's queue: true when it was a visibility report.
    bool take(const SDL_Event& e);
    bool covered() const { return covered_; }

private:
    bool watching_ = false;
    bool covered_ = false;
};

}  // namespace app
