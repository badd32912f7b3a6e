#pragma once
// The desktop's vibration: a short rumble on every connected game controller that can rumble;
// nothing without one. SDL's controller support starts with the first buzz, so the window's
// start-up never waits for the controller scan; from then on controllers plugged in or out
// are followed through their SDL events. Owned by the front end, used on its thread only.
#include <SDL.h>

#include <vector>

namespace app {

class SdlRumble {
public:
    SdlRumble() = default;
    ~SdlRumble();
    SdlRumble(const SdlRumble&) = delete;
    SdlRumble& operator=(const SdlRumble&) = delete;

    void buzz(int milliseconds);
    // Controllers plugged in or out (other events are left alone).
    void handle(const SDL_Event& e);

private:
    void open(int deviceIndex);

    bool started_ = false;
    bool failed_ = false;
    std::vector<SDL_GameController*> controllers_;
};

}  // namespace app
