/*
 * Turns the live engine over to a recorded run and back. play only arms; sceneLoading starts the
 * watch when the replay's scene loads, and swaps the load that ends a Home watch for the home
 * scene. In between, frame feeds the cursor's frames to the engine. giveBack restores the store,
 * gravity, time scale and clock that start replaced.
 */
#include "engine/replay/Player.h"

#include "engine/data/SceneData.h"

#include <cstdio>

#include "engine/core/Format.h"

namespace engine {

std::string cannotPlay(const Replay& replay, const SceneSource& library, std::uint32_t dataVersion) {
    if (replay.dataVersion != dataVersion) {
        char theirs[9], ours[9];
        std::snprintf(theirs, sizeof theirs, "%08x", static_cast<unsigned>(replay.dataVersion));
        std::snprintf(ours, sizeof ours, "%08x", static_cast<unsigned>(dataVersion));
        return std::string("the replay was played on another version of the game (data ") + theirs + ", this game " +
               ours + "); it cannot be played here";
    }
    if (library.indexOf(replay.scene) < 0)
        return "the replay's scene '" + withControlsEscaped(replay.scene) + "' is not in this game";
    return {};
}

ReplayPlayer::ReplayPlayer(Engine& engine, StoreTap& tap, std::string home)
    : engine_(engine), tap_(tap), home_(std::move(home)) {}

void ReplayPlayer::play(Replay replay, End end) {
    // A watch still going is undone first; otherwise start would save the old replay's gravity and
    // time scale as the player's own.
    if (playing_ || leaving_) giveBack();
    replay_ = std::move(replay);
    end_ = end;
    armed_ = true;
    speed_ = 1;
}

int ReplayPlayer::sceneLoading(int index) {
    if (armed_ && engine_.scenes().nameOf(index) == replay_.scene) {
        start();
        return index;
    }
    if ((playing_ || leaving_) && end_ == End::Home) {
        giveBack();
        // If the game lacks the home scene, the load goes on as it was asked for.
        const int home = engine_.scenes().indexOf(home_);
        return home >= 0 ? home : index;
    }
    return index;
}

void ReplayPlayer::start() {
    armed_ = false;
    playing_ = true;
    leaving_ = false;
    gravityBefore_ = engine_.gravity();
    timeScaleBefore_ = engine_.timeScale();
    gameTimeBefore_ = engine_.gameTime();
    tap_.useCopy(replay_.store);
    engine_.reseed(replay_.seed);
    engine_.setGravity({replay_.gravityX, replay_.gravityY});
    engine_.setTimeScale(replay_.timeScale);
    engine_.setGameTime(replay_.gameTime);
    engine_.setReplaying(true);
    cursor_.emplace(replay_);
}

bool ReplayPlayer::frame() {
    if (!playing_ || cursor_->done()) return false;
    std::optional<Vec2> press;
    const Replay::Span s = cursor_->next(press);
    engine_.clearPresses();
    if (press) engine_.queuePress(*press);
    if (s.suspended) {
        engine_.suspend();
    } else {
        engine_.resume();
    }
    engine_.frame(s.delta);
    // A recorded suspension lasts for its own frame, so the engine is not left suspended between
    // frames.
    if (s.suspended) engine_.resume();
    // The frame may have ended the watch already (a load in it gave the game back).
    if (playing_ && cursor_->done()) stop();
    return true;
}

float ReplayPlayer::nextDelta() const { return cursor_->peek().delta; }
bool ReplayPlayer::nextSuspended() const { return cursor_->peek().suspended; }

void ReplayPlayer::stop() {
    armed_ = false;
    if (!playing_) return;
    playing_ = false;
    if (end_ == End::Home) {
        // Set before the load is asked for: sceneLoading gives the game back only while playing_
        // or leaving_ holds.
        leaving_ = true;
        engine_.loadScene(home_);
    }
}

void ReplayPlayer::giveBack() {
    // Taken before the clock is put back. With a replay from 100 s, the engine now at 130 and the
    // player at 50 before, the game goes on from 80.
    const double watched = engine_.gameTime() - replay_.gameTime;
    tap_.useOwn();
    engine_.setReplaying(false);
    engine_.setGravity(gravityBefore_);
    engine_.setTimeScale(timeScaleBefore_);
    engine_.setGameTime(gameTimeBefore_ + std::max(0.0, watched));
    playing_ = false;
    leaving_ = false;
    cursor_.reset();
}

}  // namespace engine
