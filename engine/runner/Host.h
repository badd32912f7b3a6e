#pragma once
// The machine the game runs on, as the runner needs it: where the data files are read from, how
// an outside link opens, the system's language and local clock, and the front end and the sound
// it offers (engine/runner/Frontend.h). The desktop's is NativeHost (engine/runner/NativeHost.h,
// extended by app/Desktop with the SDL window); the browser's is web/main_web's, over the data
// compiled into the module and the page.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "engine/runner/Frontend.h"
#include "engine/runner/GameDefinition.h"

namespace engine {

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
    // Where the game's store is kept when no --store names it: a file on the desktop, an entry
    // of the page's storage in a browser. Empty, with the reason in `why`, when there is no such
    // place (no home folder): the game then keeps nothing.
    virtual std::string defaultStorePath(std::string_view appName, std::string& why) = 0;
    // The window (or page) for this game; null, with the reason in `error`, when there is none
    // (the runner then runs headless).
    virtual std::unique_ptr<Frontend> makeFrontend(const GameDefinition& game, std::string& error) = 0;
    // The front end of a run without a window (--headless, or no window to be had).
    virtual std::unique_ptr<Frontend> makeHeadless(const GameDefinition& /*game*/) {
        return std::make_unique<HeadlessFrontend>();
    }
    // The sound of a windowed run, made after its front end; silent where there is none.
    virtual std::unique_ptr<AudioSink> makeAudio(const GameDefinition& /*game*/) {
        return std::make_unique<SilentAudio>();
    }
};

}  // namespace engine
