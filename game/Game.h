#pragma once
// The game's entry and composition root: what the runner, the desktop and the browser are
// handed to play Flipwall. It names the game (program, window title, store), gives its screen
// (450 x 800), the objects the back button presses and the overlay drawn over the scene (the
// simulated ads' cards), registers the behaviours of run/, menu/, ads/ and decorations/, the
// game's own flags (configuration, simulated ads; the front ends that want the bot and the
// statistics add harness::addDrivers) and its scene checks, and
// reads the configuration once the engine exists. What its engines share travels with the
// definition: its scores, its configuration and its ad network (GameDefinition::services).
#include <string>

#include "engine/runner/Runner.h"

namespace game {

// Whether the runner gets the game's own scene checks (--check-scenes). The browser's page
// leaves them out: its module is downloaded on a phone, and the desktop build checks the very
// data the page compiles in.
enum class SceneChecks { Included, LeftOut };

// `configPath` empty: no configuration file (no outside links, no ad ids), nothing said.
engine::GameDefinition definition(const std::string& scenesDir, const std::string& configPath,
                                  SceneChecks checks = SceneChecks::Included);

// Whose store files are the game's: marked "FlW1" in their header, the crash tests' faults
// variable FLIPWALL_STORE_FAULTS, and how its keys combine when two tabs change one at once
// (the definition's storeOwner).
engine::StoreOwner storeOwner();

}  // namespace game
