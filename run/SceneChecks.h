#pragma once
// Checks of the run scenes and their templates beyond what the loader checks: the scene
// contract of a run scene, the track elements' shape and walls, and effects that end.
#include <vector>

#include "engine/SceneData.h"

namespace run {

void checkRunScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);

}  // namespace run
