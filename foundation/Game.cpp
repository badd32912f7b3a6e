/*
 * Builds the description from which an engine runner starts the game: plain values are set at
 * once, the rest is callbacks for later. These hand the registry, runner or scene library on to
 * the subsystems in turn. The configuration path is shared state, set here, replaced by the
 * --config flag and read once the engine is ready.
 */
#include "foundation/Game.h"

#include <iostream>

#include "foundation/Config.h"
#include "foundation/Stats.h"

namespace game {

engine::GameDefinition definition(const std::string& scenesDir, const std::string& configPath) {
    // Static, so the captureless callbacks can still use it after this function returns. Assigned
    // separately because an initialiser would run only on the first call.
    static std::string configFile;
    configFile = configPath;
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
        runner.flags().add(
            {"--config", "PATH", "read the outside links and advertising ids from PATH", [](std::string_view v) {
                 if (v.empty()) throw engine::FlagError{"--config", "needs a path"};
                 configFile = v;
             }});
        run::addFlags(runner);
        menu::addFlags(runner);
        ads::addFlags(runner);
        stats::addFlags(runner);
    };
    g.checkScenes = [](const engine::SceneLibrary& lib, std::vector<engine::Problem>& problems) {
        run::checkScenes(lib, problems);
        menu::checkScenes(lib, problems);
        ads::checkScenes(lib, problems);
    };
    g.onEngineReady = [](engine::Engine&) { setConfig(loadConfig(configFile, std::cerr)); };
    return g;
}

}  // namespace game
