#include "harness/RandomTaps.h"

#include <memory>
#include <random>

#include "engine/runner/Runner.h"

namespace harness {

namespace {

// The play field, as shares of the screen: below the top row of buttons, above the banner.
constexpr float kFieldTop = 0.2f, kFieldBottom = 0.85f;

class RandomTaps {
public:
    explicit RandomTaps(double meanSeconds) : gap_(1 / meanSeconds) { next_ = gap_(random_); }

    // Between frames: the taps due by the real time that has passed go to the coming frame.
    void beforeFrame(engine::Engine& e) {
        clock_ += e.unscaledDeltaTime();
        if (clock_ < next_) return;
        next_ = clock_ + gap_(random_);
        const engine::Vec2 screen = e.screenSize();
        std::uniform_real_distribution<float> x(0, screen.x), y(kFieldTop * screen.y, kFieldBottom * screen.y);
        const float px = x(random_);
        e.queuePress({px, y(random_)});
    }

private:
    std::mt19937 random_{20240501};
    std::exponential_distribution<double> gap_;
    double clock_ = 0, next_ = 0;
};

}  // namespace

void addRandomTapFlags(engine::Runner& runner) {
    runner.flags().add(
        {"--random-taps", "S",
         "tap at random points of the play field, on average every S seconds (a player who does not "
         "look)",
         [&runner](std::string_view v) {
             const double mean = engine::parseFlagDouble("--random-taps", v);
             if (mean <= 0)
                 throw engine::FlagError{"--random-taps", "'" + std::string(v) + "' must be more than 0 seconds"};
             auto taps = std::make_shared<RandomTaps>(mean);
             runner.addBeforeFrame([taps](engine::Engine& e, std::int64_t) { taps->beforeFrame(e); });
         }});
}

}  // namespace harness
