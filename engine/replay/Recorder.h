#pragma once
// Recording: every run played live becomes a replay.
//
// A run begins when a run scene starts to load (the game names its run scenes) and ends at the
// next scene load or when the game ends. At its start the recorder draws the run's seed and
// starts the scene's random numbers again from it, notes the gravity, time scale and game time
// and has the store watched for what the run reads (StoreTap); then it takes each frame's real
// delta, whether it was suspended, and its press. The frame in which the next load applies is
// the run's last. A replay that plays (ReplayPlayer) is not recorded again.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/replay/Replay.h"
#include "engine/replay/StoreTap.h"

namespace engine {

// The share button's words while a replay is watched: before a share, and for a moment after.
struct ShareLabels {
    std::string share = "SHARE";
    std::string shared = "SHARED";
};

// What the game says about its runs.
struct ReplayRules {
    // The version of the game's rules: raise it when the game's code changes so that the same
    // inputs would play otherwise (the scene data's hash covers the data).
    std::uint32_t version = 0;
    // The scenes whose loads begin a run.
    std::vector<std::string> runScenes;
    // The run's mode, taken at its start; its result (what the best run of a mode has most of),
    // taken at its end while its scene is still there. Unset: 0.
    std::function<std::int32_t(Engine&)> mode;
    std::function<std::int32_t(Engine&)> result;
    // The objects of a run whose press leaves it: while a replay is watched they end the watch.
    std::vector<std::string> stopButtons;
    // The share button's words in the player's language, asked once the engine is there;
    // unset: the English ones.
    std::function<ShareLabels(const Engine&)> shareLabels;
};

// The game data version of a replay: the scene data's hash and the rules' version together.
std::uint32_t replayDataVersion(std::uint64_t sceneDataHash, std::uint32_t rulesVersion);

class Recorder {
public:
    // `engine` and `tap` (the engine's store) outlive the recorder.
    Recorder(Engine& engine, StoreTap& tap, ReplayRules rules, std::uint32_t dataVersion);

    // Told of every scene load as it begins (Engine::addLoadHook), before the replay player.
    void sceneLoading(int index);
    // Told after every frame.
    void frameDone();
    // The game ends: the run going on, if any, ends here.
    void finish();

    // Each run as it ends.
    void onRun(std::function<void(const Replay&)> fn) { onRun_ = std::move(fn); }
    // The last run that ended, or nothing.
    const std::optional<Replay>& last() const { return last_; }
    // The run being recorded as it stands (its frames so far), or nothing; `next`, when given,
    // is the frame that runs now (its delta and press), not taken yet.
    std::optional<Replay> current(std::optional<std::pair<float, std::optional<Vec2>>> next = std::nullopt) const;
    // How many runs have begun to be recorded, and how many have ended.
    int runsBegun() const { return runsBegun_; }
    int runsEnded() const { return runsEnded_; }
    // Whether a run is being recorded now.
    bool recording() const { return current_.has_value(); }
    const ReplayRules& rules() const { return rules_; }
    std::uint32_t dataVersion() const { return dataVersion_; }

private:
    struct Take {
        Replay replay;  // everything but the frames and presses
        ReplayTape tape;
        std::int64_t fromFrame = 0;  // the frame of its load; the run's frames come after it
    };
    void close(Take& take);
    void deliver(Take& take);

    Engine& engine_;
    StoreTap& tap_;
    ReplayRules rules_;
    std::uint32_t dataVersion_;
    std::optional<Take> current_;
    std::optional<Take> ending_;  // closed at a load; takes the frame of that load, then goes
    std::optional<Replay> last_;
    int runsBegun_ = 0, runsEnded_ = 0;
    std::function<void(const Replay&)> onRun_;
};

}  // namespace engine
