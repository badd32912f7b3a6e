/*
 * Wraps the game's flag hook in one that runs the game's own hook first, when it has one, then the
 * drivers'.
 */
#include "harness/Drivers.h"

#include <utility>

#include "harness/Bot.h"
#include "harness/RandomTaps.h"
#include "harness/Stats.h"

namespace harness {

void addDrivers(engine::GameDefinition& game) {
    game.addFlags = [own = std::move(game.addFlags)](engine::Runner& runner) {
        if (own) own(runner);
        addBotFlags(runner);
        addRandomTapFlags(runner);
        addStatsFlags(runner);
    };
}

}  // namespace harness
