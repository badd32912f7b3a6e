#include "foundation/Game.h"

namespace game {

engine::GameDefinition definition(const std::string& scenesDir) {
    engine::GameDefinition g;
    g.appName = "flipwall";
    g.scenesDir = scenesDir;
    // The gravity that belongs to the hero's first wall: pulled toward +x.
    g.gravity = {9.81f, 0.0f};
    g.registerBehaviours = [](engine::Registry& r) {
        run::registerBehaviours(r);
        menu::registerBehaviours(r);
        ads::registerBehaviours(r);
        decorations::registerBehaviours(r);
    };
    g.addFlags = [](engine::Runner& runner) {
        run::addFlags(runner);
        menu::addFlags(runner);
        ads::addFlags(runner);
    };
    g.checkScenes = [](const engine::SceneLibrary& lib, std::vector<engine::Problem>& problems) {
        run::checkScenes(lib, problems);
        menu::checkScenes(lib, problems);
        ads::checkScenes(lib, problems);
    };
    return g;
}

}  // namespace game
