#pragma once
// The runner: the command line of the game binary. It builds the platform, the store, the
// scene library and the engine, then runs the frame loop headless or through a windowed
// front end. Its flags make every run scriptable and reproducible; game modules add their
// own flags through the same registry, so --help lists them all and anything else is
// rejected with exit status 2.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"

namespace engine {

// A bad flag or flag value: `flag` names it.
struct FlagError {
    std::string flag;
    std::string message;
};

class Flags {
public:
    struct Spec {
        std::string name;       // "--frames"
        std::string valueName;  // "N"; empty for a switch
        std::string help;
        std::function<void(std::string_view value)> apply;  // throws FlagError on a bad value
    };
    void add(Spec spec) { specs_.push_back(std::move(spec)); }
    // Applies every argument; throws FlagError at the first bad one.
    void parse(const std::vector<std::string>& args) const;
    std::string help() const;
    const std::vector<Spec>& specs() const { return specs_; }

private:
    std::vector<Spec> specs_;
};

// Value parsers for flags; each throws FlagError naming `flag`.
std::int64_t parseFlagInt(std::string_view flag, std::string_view v, std::int64_t lo, std::int64_t hi);
double parseFlagDouble(std::string_view flag, std::string_view v);
// "NAME@F" split at the last "@".
std::pair<std::string, std::int64_t> parseFlagAtFrame(std::string_view flag, std::string_view v);
DateTime parseFlagDate(std::string_view flag, std::string_view v);

// A windowed front end (desktop or browser). The headless runner needs none.
class Frontend {
public:
    virtual ~Frontend() = default;
    // Handles window and input events (queuing presses on the engine); false once the user
    // closed the window.
    virtual bool pumpEvents(Engine& engine) = 0;
    // Draws the frame that just ran.
    virtual void present(Engine& engine) = 0;
    // Waits for the next frame and returns the real seconds since the previous one, with
    // any time the loop was suspended (minimised, covered by an ad) left out.
    virtual double waitFrame() = 0;
    virtual Vec2 screenSize() = 0;
    // The game is over and everything it keeps is written: what is left is closing the window
    // and the sound, which the end of the process does at no cost. A front end may leave them
    // to it; its destruction then only silences the sound.
    virtual void leaveToProcessEnd() {}
};

// What the game gives the runner.
struct GameDefinition {
    std::string appName;    // store folder name
    std::string scenesDir;  // default scene data folder
    Vec2 gravity;           // gravity at application start
    std::function<void(Registry&)> registerBehaviours;
    // Adds the game's own flags; called before parsing.
    std::function<void(class Runner&)> addFlags;
    // Extra checks of the scene data for --check-scenes.
    std::function<void(const SceneLibrary&, std::vector<Problem>&)> checkScenes;
    // Called once the engine exists, before the start-up scene loads.
    std::function<void(Engine&)> onEngineReady;
    // Makes the windowed front end; null when this build has none. It calls `connected` once
    // the window system answers, before it opens its window (the runner then reads the scene
    // data on another thread), and at most once.
    std::function<std::unique_ptr<Frontend>(std::string& error, const std::function<void()>& connected)> makeFrontend;
};

class Runner {
public:
    explicit Runner(GameDefinition game);
    ~Runner();
    // Runs the game with these arguments (without the program name); returns the exit status.
    int run(const std::vector<std::string>& args);

    Flags& flags() { return flags_; }
    bool headless() const { return headless_; }
    // Called before every frame, after the scripted presses of that frame are queued.
    void addBeforeFrame(std::function<void(Engine&, std::int64_t frame)> fn) { beforeFrame_.push_back(std::move(fn)); }
    // Called after every frame.
    void addAfterFrame(std::function<void(Engine&, std::int64_t frame)> fn) { afterFrame_.push_back(std::move(fn)); }
    // Called once before exit, after the dumps (cleanup of game modules).
    void addAtExit(std::function<void(Engine&)> fn) { atExit_.push_back(std::move(fn)); }

private:
    struct Press {
        std::string name;  // object name, or empty for a pixel tap
        Vec2 pixel;
        std::int64_t frame;
    };
    void addEngineFlags();
    int checkScenes();
    bool queueScriptedPresses(Engine& engine, std::int64_t frame);
    void writeDumps(Engine& engine, Store& store);

    GameDefinition game_;
    Flags flags_;
    bool headless_ = false;
    std::optional<std::int64_t> frames_;
    double dt_ = 1.0 / 60.0;
    bool dtGiven_ = false;
    std::uint32_t seed_ = 1;
    bool seedGiven_ = false;
    std::string storePath_;
    std::vector<std::pair<std::string, std::int32_t>> setInts_;
    std::vector<std::pair<std::string, std::string>> setTexts_;
    std::string logPath_;
    std::optional<std::string> lang_;
    std::optional<DateTime> date_;
    std::optional<std::string> scene_;
    std::vector<Press> presses_;
    bool dumpStore_ = false, dumpScene_ = false, dumpWorld_ = false;
    bool checkScenes_ = false, help_ = false;
    bool traceStops_ = false;
    std::string scenesDir_;
    std::vector<std::function<void(Engine&, std::int64_t)>> beforeFrame_;
    std::vector<std::function<void(Engine&, std::int64_t)>> afterFrame_;
    std::vector<std::function<void(Engine&)>> atExit_;
};

// The scene dump: every object of every loaded scene in hierarchy order.
nlohmann::ordered_json dumpScene(Engine& engine);
// The world dump: scene, time, gravity, volume and what plays.
nlohmann::ordered_json dumpWorld(Engine& engine);
// The store dump: every key, sorted.
nlohmann::json dumpStore(Store& store);

}  // namespace engine
