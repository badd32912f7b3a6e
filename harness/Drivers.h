#pragma once
// The test and scripting drivers as flags of a game's runner: the autoplay bot (--autoplay),
// random taps (--random-taps) and the soak's statistics (--stats-csv, --stats-every). The
// desktop program and the fuzz target of the flags add them to the game they run; the
// browser's page leaves them out, so a phone never downloads them.
#include "engine/runner/GameDefinition.h"

namespace harness {

// Adds the drivers' flags to `game`, after the game's own.
void addDrivers(engine::GameDefinition& game);

}  // namespace harness
