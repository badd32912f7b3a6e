#pragma once
// --stats-csv PATH and --stats-every N: every N frames, one CSV row of what a long run must
// keep flat (scene objects, physics bodies, resident memory), for soak tests (tools/soak).
namespace engine {
class Runner;
}

namespace harness {

void addStatsFlags(engine::Runner& runner);

}  // namespace harness
