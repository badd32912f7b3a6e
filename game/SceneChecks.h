#pragma once
// Checks of the scene data beyond what the loader knows (run by --check-scenes and before
// every start): that the scenes and templates hold what the game's behaviours rely on.
//  - run: the scene contract of a run scene, the track elements' shape and walls, effects
//    that end;
//  - menu: the objects the menu's behaviours find by name, the hero buttons, the
//    leaderboard rows, the track entries, the music player and the templates it spawns;
//  - ads: "ADS" as the one root of the start-up scene carrying both halves of the channel.
#include <vector>

#include "engine/data/SceneData.h"

namespace game {

void checkRunScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);
void checkMenuScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);
void checkAdsScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);

}  // namespace game
