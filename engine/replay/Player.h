#pragma once
// Playing a replay on the engine, exactly as its run was played.
//
// play() arms it; the next load of the replay's scene starts it: the store becomes a copy
// seeded with the replay's values (StoreTap), the scene's random numbers start again from the
// replay's seed, the gravity, time scale and game time are the run's, and the engine is marked
// as replaying. From then on frame() runs the engine one recorded frame at a time, with the
// recorded delta, suspension and press (presses from anywhere else are dropped).
//
// How it ends: `Exit` (headless, or a test) plays to the end of the recording and leaves
// everything as the last frame made it, a load in that frame included, so the dumps show the
// replay's end. `Home` (watching in the game) gives the player's game back: the next load
// (the run's own, or the one stop() asks for) opens the home scene instead, on the game's own
// store, with the gravity and time scale of before and the game time moved on by what was
// watched.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/replay/Replay.h"
#include "engine/replay/StoreTap.h"

namespace engine {

// Why `replay` cannot be played on a game of `dataVersion` over `library`, in one line; empty
// when it can.
std::string cannotPlay(const Replay& replay, const SceneSource& library, std::uint32_t dataVersion);

class ReplayPlayer {
public:
    enum class End { Exit, Home };

    // `engine` and `tap` (the engine's store) outlive the player; `home` is the scene a watch
    // returns to.
    ReplayPlayer(Engine& engine, StoreTap& tap, std::string home);

    // Plays `replay` from the next load of its scene (the caller asks for that load).
    void play(Replay replay, End end);
    // Told of every scene load as it begins; returns the scene to load instead of `index`.
    int sceneLoading(int index);
    // A replay is armed, plays, or has played out and waits for its last load (Home).
    bool busy() const { return armed_ || playing_ || leaving_; }
    // Its frames are being played.
    bool playing() const { return playing_; }
    // The replay armed or playing, or null.
    const Replay* replay() const { return busy() ? &replay_ : nullptr; }

    // Runs the next recorded frame; false (and nothing run) once they are all played. A
    // suspended frame and the frame after it cost no time of the watch's own.
    bool frame();
    // The next frame's real delta (only while playing()).
    float nextDelta() const;
    bool nextSuspended() const;
    std::int64_t framesPlayed() const { return cursor_ ? cursor_->frame() : 0; }

    // The watcher leaves: no more recorded frames; the home scene is loaded next (Home).
    void stop();

    // How many recorded frames a frame of the watcher's shows: 1, 2 or 4.
    int speed() const { return speed_; }
    void nextSpeed() { speed_ = speed_ >= 4 ? 1 : speed_ * 2; }

private:
    void start();
    void giveBack();

    Engine& engine_;
    StoreTap& tap_;
    std::string home_;
    Replay replay_;
    End end_ = End::Exit;
    std::optional<ReplayCursor> cursor_;
    bool armed_ = false, playing_ = false, leaving_ = false;
    int speed_ = 1;
    // What the watch began from (Home).
    Vec2 gravityBefore_;
    float timeScaleBefore_ = 1;
    double gameTimeBefore_ = 0;
};

}  // namespace engine
