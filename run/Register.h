#pragma once
// Registers the behaviour classes of the run scenes (hero, generator, lasers, track elements, level colours)
// under the names the scene data uses.
#include "engine/core/Behaviour.h"

namespace run {

void registerBehaviours(engine::Registry& registry);

}  // namespace run
