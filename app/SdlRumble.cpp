/*
 * Keeps the list of open controller handles: the first buzz fills it by a scan, and later device
 * events add and remove entries. Each handle is listed once and holds one SDL reference, given
 * back on removal or destruction.
 */
#include "app/SdlRumble.h"

#include <algorithm>

namespace app {

SdlRumble::~SdlRumble() {
    // Handles close first, since quitting the subsystem can free them.
    for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlRumble::open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    // SDL also queues an added event for controllers present at start, so the scan and handle()
    // can both bring the same one.
    if (std::find(controllers_.begin(), controllers_.end(), c) != controllers_.end()) {
        SDL_GameControllerClose(c);  // opened before: SDL counted one more reference
        return;
    }
    controllers_.push_back(c);
}

void SdlRumble::buzz(int milliseconds) {
    if (!started_ && !failed_) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            failed_ = true;  // no controller support here: nothing to buzz, nothing to say
            return;
        }
        started_ = true;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) open(i);
    }
    // A negative length becomes 0; cast directly, -1 would wrap to 4294967295 ms.
    for (SDL_GameController* c : controllers_)
        SDL_GameControllerRumble(c, 0xC000, 0xC000, static_cast<Uint32>(std::max(0, milliseconds)));
}

void SdlRumble::handle(const SDL_Event& e) {
    if (!started_) return;
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        // For an added event this is a device index, for a removed one an instance id.
        open(e.cdevice.which);
    } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
        SDL_GameController* gone = SDL_GameControllerFromInstanceID(e.cdevice.which);
        auto it = std::find(controllers_.begin(), controllers_.end(), gone);
        if (it != controllers_.end()) {
            SDL_GameControllerClose(*it);
            controllers_.erase(it);
        }
    }
}

}  // namespace app
