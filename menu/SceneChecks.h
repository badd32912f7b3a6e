#pragma once
// Checks of the menu's scene data that the loader cannot know about: the objects the menu's
// behaviours find by name, the hero buttons, the leaderboard rows, the track entries and
// the music player, and the templates the controller spawns.
#include <vector>

#include "engine/SceneData.h"

namespace menu {

void checkMenuScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);

}  // namespace menu
