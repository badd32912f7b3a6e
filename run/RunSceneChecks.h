#pragma once
// Checks of the run scenes beyond what the loader knows (--check-scenes): the scene contract
// of both run scenes, the hero's and the walls' materials, the track elements' shape and
// walls, and effects that remove themselves.
#include <vector>

#include "engine/data/SceneData.h"

namespace run {

void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);

}  // namespace run
