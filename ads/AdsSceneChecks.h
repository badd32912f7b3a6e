#pragma once
// Checks of the ad channel's place in the scene data (--check-scenes): "ADS" is the one root
// of the start-up scene carrying both halves of the channel.
#include <vector>

#include "engine/data/SceneData.h"

namespace ads {

void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);

}  // namespace ads
