#pragma once
// The runner: the command line of the game binary and the driver of the frame loop. Its flags
// make every run scriptable and reproducible; game modules add their own flags through the
// same registry, so --help lists them all and anything else is rejected with exit status 2.
//
// start() is the one start-up of the desktop and the browser (see engine/runner/Session.h for
// its order); step() is one turn of the loop: the front end's input, the scripted presses, the
// game modules' before-frame hooks, the front end's wait for the frame (or the fixed --dt), the
// engine's frame, the after-frame hooks, the sound's sync, and the frame composed once and
// presented (engine/runner/Frontend.h); finish() writes the dumps and runs the exit steps. run() is the three in a loop
// of its own (the desktop and headless); the browser calls step() from its animation frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Sink.h"
#include "engine/data/SceneData.h"
#include "engine/runner/Frontend.h"
#include "engine/runner/GameDefinition.h"
#include "engine/runner/Host.h"
#include "engine/runner/Session.h"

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
        SmallFunction<void(std::string_view value)> apply;  // throws FlagError on a bad value
    };
    void add(Spec spec) { specs_.push_back(std::move(spec)); }
    // Applies every argument; throws FlagError at the first bad one.
    void parse(const std::vector<std::string>& args) const;
    std::string help() const;

private:
    std::vector<Spec> specs_;
};

// Value parsers for flags; each throws FlagError naming `flag`.
std::int64_t parseFlagInt(std::string_view flag, std::string_view v, std::int64_t lo, std::int64_t hi);
double parseFlagDouble(std::string_view flag, std::string_view v);
// "NAME@F" split at the last "@".
std::pair<std::string, std::int64_t> parseFlagAtFrame(std::string_view flag, std::string_view v);
DateTime parseFlagDate(std::string_view flag, std::string_view v);

class Runner {
public:
    // `host` outlives the runner.
    Runner(GameDefinition game, Host& host);
    ~Runner();
    // Runs the game with these arguments (without the program name); returns the exit status.
    int run(const std::vector<std::string>& args);

    // The same in steps, for a loop that belongs to someone else. start() parses the flags
    // and builds the game; it returns an exit status when there is nothing to play (--help,
    // --check-scenes, a bad flag, bad scene data). step() runs one turn of the loop; false once
    // the game is over (its frames run, the window closed, the game quit, a scripted press
    // missed). finish() writes the dumps, runs the exit steps, ends the game and returns the
    // exit status.
    std::optional<int> start(const std::vector<std::string>& args);
    bool step();
    int finish();
    // The game being played, between start() and finish(); else null.
    Session* session() { return session_.get(); }

    const GameDefinition& game() const { return game_; }
    Flags& flags() { return flags_; }
    // The store's path once the flags are read: --store's, else the platform's default, else
    // ":memory:" when the platform has no place to keep it (`why` then says why).
    std::string storePath(std::string* why = nullptr) const;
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
    class RunnerPlatform;
    void addEngineFlags();
    int checkScenes();
    bool queueScriptedPresses(std::int64_t frame);
    void writeDumps();
    // The replay that --replay names, checked against the game it is to play on; nothing
    // (the reason said on stderr in one line) when it cannot be played.
    std::optional<Replay> replayToPlay(const SceneLibrary& library);
    int writeRecord();
    // Bug reports: the file that holds the replay of the run being played now (one per run).
    const std::string& runReplayFile();
    void writeRunReplays();
    static void crashed(int signal);

    GameDefinition game_;
    Host& host_;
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
    bool dumpStore_ = false, dumpScene_ = false, dumpWorld_ = false, dumpFrame_ = false;
    bool checkScenes_ = false, help_ = false, version_ = false, debugEntries_ = false;
    bool traceStops_ = false;
    std::string scenesDir_;
    std::string recordPath_;
    std::string replayArgument_;  // --replay: a file or a code
    std::vector<std::function<void(Engine&, std::int64_t)>> beforeFrame_;
    std::vector<std::function<void(Engine&, std::int64_t)>> afterFrame_;
    std::vector<std::function<void(Engine&)>> atExit_;

    // The game being played (start() to finish()): destroyed in this order, bottom first.
    std::unique_ptr<FileSink> logFile_;
    std::unique_ptr<RunnerPlatform> platform_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Frontend> frontend_;  // the window, the page, or the headless one
    std::unique_ptr<AudioSink> audio_;
    std::int64_t frame_ = 0;  // the next frame's number
    bool quitSaid_ = false;   // told the log that a page cannot quit
    bool replaying_ = false;  // --replay
    // The replay files of runs with missing-object stops (--trace-stops): written after the
    // frame of the first stop, and again with the whole run when it ends.
    struct StoppedRun {
        int run;  // Recorder::runsBegun() of it
        std::string file;
        bool written = false;
    };
    std::optional<StoppedRun> stopped_;
    int fileRun_ = 0;
    std::string runFile_;
    // The frame that runs now, for a crash's replay: its real delta and press.
    std::pair<float, std::optional<Vec2>> frameNow_{0, std::nullopt};
    int status_ = 0;
};

// The scene dump: every object of every loaded scene in hierarchy order.
nlohmann::ordered_json dumpScene(Engine& engine);
// The world dump: scene, time, gravity, volume and what plays.
nlohmann::ordered_json dumpWorld(Engine& engine);
// The store dump: every key, sorted.
nlohmann::json dumpStore(Store& store);
// The frame dump: how many frames ran, and the size, shape counts and fingerprint of the
// picture after the last of them.
nlohmann::ordered_json dumpFrame(Engine& engine, const DrawList& frame, Vec2 size);
// The store, scene or world dump (kind "store", "scene" or "world") as one line of JSON text,
// as --dump-store, --dump-scene and --dump-world print it; nothing for another kind.
std::optional<std::string> dumpText(std::string_view kind, Engine& engine, Store& store);

}  // namespace engine
