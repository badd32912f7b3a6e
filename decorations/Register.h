#pragma once
// Registers the behaviour classes of the small animation behaviours the scenes place on sprites and labels
// under the names the scene data uses.
#include "engine/core/Behaviour.h"

namespace decorations {

void registerBehaviours(engine::Registry& registry);

}  // namespace decorations
