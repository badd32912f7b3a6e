/*
 * Cuts live play into runs and hands them over as replays. sceneLoading closes the run going on
 * and opens another if the new scene is a run scene; frameDone adds finished frames to the tape. A
 * run closed inside a frame waits in ending_, because that frame is still its last, and frameDone
 * then delivers it. Without finish, a run still open when the game ends is not delivered.
 */
#include "engine/replay/Recorder.h"

#include <algorithm>

#include "engine/data/SceneData.h"

namespace engine {

namespace {

// The game's reading of a run (its mode, its result): what a missing object stops reads 0.
std::int32_t readOr0(const std::function<std::int32_t(Engine&)>& read, Engine& engine) {
    if (!read) return 0;
    try {
        return read(engine);
    } catch (const MissingObject&) {
    } catch (const std::out_of_range&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}

}  // namespace

// Both inputs are mixed over 64 bits before the low 32 are kept, so the shifts carry the hash's
// high half into the result. Replays store this value: with another mixing, cannotPlay would
// refuse the ones already kept.
std::uint32_t replayDataVersion(std::uint64_t sceneDataHash, std::uint32_t rulesVersion) {
    std::uint64_t h = sceneDataHash ^ (static_cast<std::uint64_t>(rulesVersion) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

Recorder::Recorder(Engine& engine, StoreTap& tap, ReplayRules rules, std::uint32_t dataVersion)
    : engine_(engine), tap_(tap), rules_(std::move(rules)), dataVersion_(dataVersion) {}

void Recorder::sceneLoading(int index) {
    if (current_) {
        close(*current_);
        ending_ = std::move(current_);
        // A moved-from optional still holds a value, so it has to be emptied by hand.
        current_.reset();
        if (!engine_.inFrame()) {
            deliver(*ending_);  // a load between frames: no frame of it follows
            ending_.reset();
        }
    }
    const std::string& scene = engine_.scenes().nameOf(index);
    if (engine_.replaying() ||
        std::find(rules_.runScenes.begin(), rules_.runScenes.end(), scene) == rules_.runScenes.end())
        return;
    Take take;
    Replay& r = take.replay;
    r.dataVersion = dataVersion_;
    r.scene = scene;
    r.mode = readOr0(rules_.mode, engine_);
    // The seed is drawn and put to use at once, so the run itself starts from the number its
    // replay keeps.
    r.seed = engine_.drawSeed();
    engine_.reseed(r.seed);
    const Vec2 g = engine_.gravity();
    r.gravityX = g.x;
    r.gravityY = g.y;
    r.timeScale = engine_.timeScale();
    r.gameTime = engine_.gameTime();
    take.fromFrame = engine_.frameCount();
    tap_.startTracking();
    ++runsBegun_;
    current_ = std::move(take);
}

void Recorder::frameDone() {
    const std::int64_t frame = engine_.frameCount() - 1;
    auto take = [this](Take& t) {
        const bool suspended = engine_.lastFrameSuspended();
        t.tape.frame(engine_.unscaledDeltaTime(), suspended);
        if (!suspended && engine_.pointerPressed()) t.tape.press(engine_.pointerPosition());
    };
    if (ending_) {
        take(*ending_);
        deliver(*ending_);
        ending_.reset();
    }
    // The frame of the load belongs to the run before: with fromFrame 10, this run's tape begins
    // at frame 11.
    if (current_ && frame > current_->fromFrame) take(*current_);
}

std::optional<Replay> Recorder::current(std::optional<std::pair<float, std::optional<Vec2>>> next) const {
    if (!current_) return std::nullopt;
    // A copy, so that the frame under way can be added while the recording itself stays as it is.
    Take t = *current_;
    if (next) {
        t.tape.frame(next->first, false);
        if (next->second) t.tape.press(*next->second);
    }
    if (t.tape.frames() == 0) return std::nullopt;
    t.replay.store = tap_.noted();
    t.replay.spans = t.tape.spans();
    t.replay.presses = t.tape.presses();
    return std::move(t.replay);
}

void Recorder::finish() {
    if (ending_) {
        deliver(*ending_);
        ending_.reset();
    }
    if (current_) {
        close(*current_);
        deliver(*current_);
        current_.reset();
    }
}

void Recorder::close(Take& take) {
    take.replay.store = tap_.stopTracking();
    take.replay.result = readOr0(rules_.result, engine_);
}

void Recorder::deliver(Take& take) {
    // Counts runs without frames too, though those never reach last_ or onRun_.
    ++runsEnded_;
    if (take.tape.frames() == 0) return;  // loaded and gone again at once: nothing was played
    take.replay.spans = take.tape.spans();
    take.replay.presses = take.tape.presses();
    last_ = std::move(take.replay);
    if (onRun_) onRun_(*last_);
}

}  // namespace engine
