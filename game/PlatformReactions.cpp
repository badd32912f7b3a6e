/*
 * Registers two callbacks that hold the engine by reference, one for its hidden state and one that
 * adjusts the menu after scene changes.
 */
#include "game/PlatformReactions.h"

#include "foundation/Names.h"
#include "run/Control.h"

namespace game {

void reactToPlatform(engine::Engine& engine) {
    engine.addHiddenHandler([&engine](bool hidden) {
        if (hidden) run::pauseRun(engine);
    });
    engine.addSceneHook([&engine] {
        if (engine.canQuit()) return;
        if (const engine::Ref exit = engine.find(buttons::exit)) exit->setActive(false);
    });
}

}  // namespace game
