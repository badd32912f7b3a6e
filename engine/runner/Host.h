#pragma once
// The machine the game runs on, as the runner needs it, and the windowed front end it may make.
//
// Host: where the data files are read from, how an outside link opens, the system's language
// and local clock. The desktop's is
// NativeHost (engine/runner/NativeHost.h, extended by app/Desktop with the SDL window); the
// browser's is web/main_web's, over the data compiled into the module and the page.
//
// Frontend: a window or a page. Each turn of the runner's loop it pumps the input (pressing
// through the Session), waits for the next frame, and after the frame presents it: it asks the
// Session for the frame's composition and then only draws it. It never changes the game's
// state otherwise. The headless runner has none.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "engine/runner/GameDefinition.h"

namespace engine {

class Session;

class Frontend {
public:
    virtual ~Frontend() = default;
    // Handles window and input events (presses go to session.press() and pressBack()); false
    // once the user closed the window.
    virtual bool pumpEvents(Session& session) = 0;
    // Waits for the next frame and returns the real seconds since the previous one, with any
    // time the loop was suspended (minimised, a hidden tab) left out.
    virtual double waitFrame() = 0;
    // Draws the frame that just ran: session.compose(), then painting only.
    virtual void present(Session& session) = 0;
    // The game asked to quit: true when that ends the loop (a window closes); a page, which
    // cannot close its tab, says so and goes on.
    virtual bool endsOnQuit(Session& session) = 0;
    // Whether the game can end itself here at all (Platform::canQuit): a page cannot.
    virtual bool canQuit() { return true; }
    // A short buzz (Platform::vibrate); nothing where the front end has no way to make one.
    virtual void vibrate(int /*milliseconds*/) {}
    // The game is over and the process ends next: a front end may leave its window and its
    // sound device to the end of the process, which closes them at no cost, where closing
    // them itself would wait for the window system and the sound's thread. Its destruction
    // then only silences the sound.
    virtual void leaveToProcessEnd() {}
};

class Host {
public:
    virtual ~Host() = default;
    // The scene library of the scene folder `dir`; problems are appended.
    virtual std::unique_ptr<SceneLibrary> loadScenes(const std::string& dir, const Registry& registry,
                                                     std::vector<Problem>& problems) = 0;
    // The whole text of a data file, or nothing when it cannot be read.
    virtual std::optional<std::string> readFile(const std::string& path) = 0;
    // Opens an outside link (never through a shell).
    virtual void openLink(std::string_view url) = 0;
    // "Russian", "English", ... or "Unknown".
    virtual std::string systemLanguage() = 0;
    virtual DateTime localNow() = 0;
    // The windowed front end for this game; null, with the reason in `error`, when there is
    // none (the runner then runs headless).
    virtual std::unique_ptr<Frontend> makeFrontend(const GameDefinition& game, std::string& error) = 0;
};

}  // namespace engine
