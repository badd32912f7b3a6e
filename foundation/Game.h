#pragma once
// The game as the runner sees it: its behaviours, flags, scene checks and configuration.
#include "engine/Runner.h"

namespace game {

engine::GameDefinition definition(const std::string& scenesDir, const std::string& configPath);

}  // namespace game

// Each subsystem registers its behaviour classes (and its flags and scene checks, where it
// has any) through one function of its own.
namespace run {
void registerBehaviours(engine::Registry& registry);
void addFlags(engine::Runner& runner);
void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);
}  // namespace run
namespace menu {
void registerBehaviours(engine::Registry& registry);
void addFlags(engine::Runner& runner);
void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);
}  // namespace menu
namespace ads {
void registerBehaviours(engine::Registry& registry);
void addFlags(engine::Runner& runner);
void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems);
}  // namespace ads
namespace decorations {
void registerBehaviours(engine::Registry& registry);
}  // namespace decorations
