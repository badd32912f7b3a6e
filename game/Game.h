#pragma once
// The game's entry and composition root: what the runner, the desktop and the browser are
// handed to play Flipwall. It registers the behaviours of run/, menu/, ads/ and
// decorations/, the game's own flags (configuration, bot, statistics, simulated ads) and
// its scene checks.
#include <string>

#include "engine/runner/Runner.h"

namespace game {

engine::GameDefinition definition(const std::string& scenesDir, const std::string& configPath);

}  // namespace game
