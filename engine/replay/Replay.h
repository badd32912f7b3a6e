#pragma once
// A replay: everything a run needs to be played again exactly, and its compact form.
//
// A run is deterministic: the same scene, store values, random seed, gravity, clock, frame
// deltas and presses give the same run on every build. A replay keeps just those:
// - the game data version it was played on (a hash of the scene data and the game's rules
//   version: another version would play the same inputs differently),
// - the run scene, the game's mode code and the run's result (what "best" compares),
// - the store values the run read at its start (or that a key read was never written), the
//   seed of the run's random numbers, the
//   gravity, time scale and game time it began with,
// - its frames as spans of equal frame deltas (a run at a steady rate is one span), each span
//   marking frames in which the game was suspended (a full-screen ad covered it),
// - its presses, each with its frame and its screen pixel.
//
// The binary form (encode/decode) is a format byte, then varints and little-endian floats,
// then a CRC-32 of everything before it. The code (toCode/fromCode) is that form in
// unpadded base64url: letters, digits, '-' and '_', safe in a URL's fragment and a file.
// Decoding takes outside input: every count is checked against the bytes left and the caps
// below before anything is allocated, and every failure is one line in a ReplayError.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/store/Store.h"

namespace engine {

struct ReplayLimits {
    static constexpr std::size_t kMaxBytes = std::size_t{256} * 1024;  // the binary form
    static constexpr std::int64_t kMaxFrames = 1 << 22;                // about 19 hours at 60 Hz
    static constexpr std::size_t kMaxKeyBytes = 256;                   // a store key
    static constexpr std::size_t kMaxTextBytes = 4096;                 // a store text
    static constexpr std::size_t kMaxStoreValues = 1024;
    static constexpr std::size_t kMaxSceneName = 128;
};

// What is wrong with a code or file, in one line.
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Replay {
    static constexpr std::uint8_t kFormat = 1;

    // Consecutive frames with the same real delta; `suspended` frames ran while a full-screen
    // overlay covered the game (no game time, no input: only the clock moved).
    struct Span {
        std::int64_t frames = 0;
        float delta = 0;
        bool suspended = false;
        bool operator==(const Span&) const = default;
    };
    // A press handled at `frame` (counted from 0, the run's first frame) at a screen pixel.
    struct Press {
        std::int64_t frame = 0;
        std::int32_t x = 0, y = 0;
        bool operator==(const Press&) const = default;
    };

    std::uint32_t dataVersion = 0;
    std::string scene;
    std::int32_t mode = 0;
    std::int32_t result = 0;
    // Sorted by key, each key once; nothing for a key the run found never written.
    std::vector<std::pair<std::string, std::optional<Store::Value>>> store;
    std::uint32_t seed = 0;
    float gravityX = 0, gravityY = 0;
    float timeScale = 1;
    double gameTime = 0;
    std::vector<Span> spans;
    std::vector<Press> presses;  // in frame order, at most one per frame

    std::int64_t frames() const;
    // The real seconds its frames took, suspended ones left out: the length of play.
    double seconds() const;
    bool operator==(const Replay&) const = default;
};

std::string encode(const Replay& replay);
// Throws ReplayError for anything that is not a whole, sound replay of a format this build reads.
Replay decode(std::string_view bytes);

// The check at the end of the binary form: CRC-32 (IEEE) of the bytes before it.
std::uint32_t replayChecksum(std::string_view bytes);

std::string toCode(const Replay& replay);
// Surrounding spaces and line breaks are ignored (a code pasted from a file or a message).
Replay fromCode(std::string_view code);

// Appends a replay's frames and presses while a run goes on.
class ReplayTape {
public:
    void frame(float delta, bool suspended) {
        if (!spans_.empty() && spans_.back().delta == delta && spans_.back().suspended == suspended) {
            ++spans_.back().frames;
        } else {
            spans_.push_back({1, delta, suspended});
        }
        ++frames_;
    }
    // A press in the frame that frame() just added.
    void press(Vec2 pixel);
    std::int64_t frames() const { return frames_; }
    std::vector<Replay::Span> spans() const { return spans_; }
    std::vector<Replay::Press> presses() const { return presses_; }

private:
    std::vector<Replay::Span> spans_;
    std::vector<Replay::Press> presses_;
    std::int64_t frames_ = 0;
};

// Reads a replay's frames one after the other.
class ReplayCursor {
public:
    explicit ReplayCursor(const Replay& replay) : replay_(&replay) {}
    bool done() const { return span_ >= replay_->spans.size(); }
    // The next frame's delta and whether it was suspended; its press, if any, in `press`.
    // Only while !done().
    Replay::Span next(std::optional<Vec2>& press);
    // The next frame's span (only while !done()).
    const Replay::Span& peek() const { return replay_->spans[span_]; }
    std::int64_t frame() const { return frame_; }

private:
    const Replay* replay_;
    std::size_t span_ = 0;
    std::int64_t inSpan_ = 0;
    std::size_t press_ = 0;
    std::int64_t frame_ = 0;
};

// The screen pixel a press is kept at (and played at, so the run sees what a replay keeps).
Vec2 replayPixel(Vec2 at);

}  // namespace engine
