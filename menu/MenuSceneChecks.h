#pragma once
// Checks of the menu's scene data beyond what the loader knows (--check-scenes): the objects
// the menu's behaviours find by name, the hero buttons, the leaderboard rows, the track
// entries, and the music player of the start-up scene.
#include <vector>

#include "engine/data/SceneData.h"

namespace menu {

// Returns the highest hero number of the shop (0 when it sells none).
int checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);

}  // namespace menu
