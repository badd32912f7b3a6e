#pragma once
// What a run of Flipwall is to its replays: the run scenes, the mode (the stored "lvl_type")
// and the result a best run is chosen by (the level reached; in the timer mode the seconds
// survived, counted as the record counts them).
#include "engine/replay/Recorder.h"

namespace game {

// Raise it whenever a change of the game's code plays the same inputs otherwise: replays of an
// older version are then refused instead of played wrongly.
inline constexpr std::uint32_t kRulesVersion = 1;

engine::ReplayRules replayRules();

}  // namespace game
