#pragma once
// --random-taps S: a player who taps without looking, at random moments (on average every S
// seconds) and at random points of the play field below the run's buttons, through the same
// input path as a touch. Reproducible: the taps follow a fixed seed of their own, so they do
// not change the game's random source. Used for the ad figures in the README.
namespace engine {
class Runner;
}

namespace harness {

void addRandomTapFlags(engine::Runner& runner);

}  // namespace harness
