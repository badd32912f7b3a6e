#pragma once
// What a game hands the engine to be played: its names, its screen, its store's owner, its
// scores, its behaviours and flags, its configuration hook, the objects its back button
// presses and the layers it draws over the scene. The engine knows nothing of a game beyond this; game/Game.h makes
// this one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Synth.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Services.h"
#include "engine/data/SceneData.h"
#include "engine/draw/Compose.h"
#include "engine/replay/Recorder.h"
#include "engine/store/Store.h"

namespace engine {

class Engine;
class Host;
class Runner;

struct GameDefinition {
    std::string programName;  // the binary's name in "usage: NAME [flags]"
    std::string version;      // "MAJOR.MINOR.PATCH": --version prints "NAME VERSION"
    std::string title;        // the window's title
    std::string appName;      // the store's name: its folder on the desktop, its entry in a browser
    StoreOwner storeOwner;    // what marks the store's files, and the crash tests' faults variable
    Vec2 screen;              // the engine's screen in pixels (origin top left, y down)
    std::string scenesDir;    // default scene data folder
    std::string homeScene;    // the scene of the first screen a player acts on (start-up timings)
    Vec2 gravity;             // gravity at application start
    // The on-screen objects the system back button presses, asked at each press (what back
    // does may depend on the game's state): the first of them that is active and on screen,
    // found the way the runner's --press finds an object. None: back does nothing.
    std::function<std::vector<std::string>(const Engine&)> backButtons;
    // Drawn over the scene, bottom first; while they are up they take presses first, topmost
    // first (see engine/draw/Compose.h).
    std::vector<std::shared_ptr<ScreenOverlay>> overlays;
    // The music and sounds by clip name, for the sound of a window or a page.
    std::shared_ptr<const synth::ScoreLibrary> scores;
    // What every engine of the game hands its behaviours (its configuration, its ad SDK).
    Services services;
    std::function<void(Registry&)> registerBehaviours;
    // Adds the game's own flags and frame hooks; called before parsing.
    std::function<void(Runner&)> addFlags;
    // Extra checks of the scene data for --check-scenes.
    std::function<void(const SceneLibrary&, std::vector<Problem>&)> checkScenes;
    // The configuration hook: called once the engine exists, before the start-up scene loads;
    // `host` reads the game's data files.
    std::function<void(Engine&, Host&)> onEngineReady;
    // Which scenes are runs, and how a run's mode and result are read (every run is recorded).
    ReplayRules replays;
};

}  // namespace engine
