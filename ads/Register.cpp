#include "foundation/Game.h"

namespace ads {

void registerBehaviours(engine::Registry&) {}
void addFlags(engine::Runner&) {}
void checkScenes(const engine::SceneLibrary&, std::vector<engine::Problem>&) {}

}  // namespace ads
