#pragma once
// The simulated ad network's memory in the browser: an entry of the page's localStorage of its
// own, beside the game's store entry and never part of it.
#include <memory>
#include <string>

#include "ads/simulated/SimulatedAdNetwork.h"

namespace web {

// The entry "<app>.ad-network" beside the store entry "<app>.store" (`storePath`); none for a
// memory store (a test run), which starts the network afresh every time.
std::shared_ptr<ads::NetworkMemory> networkMemoryInPage(const std::string& storePath);

}  // namespace web
