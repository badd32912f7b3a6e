#pragma once
// Registers the behaviour classes of the ad channel (the mailbox "ADS" and its driver)
// under the names the scene data uses.
#include "engine/core/Behaviour.h"

namespace ads {

void registerBehaviours(engine::Registry& registry);

}  // namespace ads
