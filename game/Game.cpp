#include "game/Game.h"

#include "ads/Register.h"
#include "ads/simulated/AdCards.h"
#include "ads/simulated/SimulatedAdNetwork.h"
#include "decorations/Register.h"
#include "engine/core/Format.h"
#include "engine/runner/Host.h"
#include "foundation/Config.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "game/PlatformReactions.h"
#include "game/Replays.h"
#include "game/SceneChecks.h"
#include "game/Scores.h"
#include "game/Version.h"
#include "menu/Register.h"
#include "run/Register.h"

namespace game {

namespace {
// The menu's small label in its bottom corner shows the version of the build being played;
// the scene data leaves its text empty, so the version is written in one place only.
void showVersion(engine::Engine& e) {
    e.addSceneHook([&e] {
        if (const engine::Ref label = e.find(objects::t_version); label && label->hasText())
            label->text().text = version;
    });
}
}  // namespace

engine::StoreOwner storeOwner() { return {0x466C5731, "FLIPWALL_STORE_FAULTS", keys::mergeRule}; }

engine::GameDefinition definition(const std::string& scenesDir, const std::string& configPath, SceneChecks checks) {
    // What this game's engines share: the configuration (read once each engine exists, from
    // the file --config may name instead) and the simulated ad network (made on first use, with
    // what its flags and the configuration's pacing set).
    auto configFile = std::make_shared<std::string>(configPath);
    auto config = std::make_shared<foundation::Config>();
    auto network = std::make_shared<ads::SimulatedAds>();
    engine::GameDefinition g;
    g.programName = "flipwall";
    g.version = version;
    g.title = "Flipwall";
    g.appName = "flipwall";
    g.storeOwner = storeOwner();
    // A phone's portrait screen, in the engine's pixels.
    g.screen = {450, 800};
    g.scenesDir = scenesDir;
    g.homeScene = scenes::menuName;
    // The gravity that belongs to the hero's first wall: pulled toward +x.
    g.gravity = {9.81f, 0.0f};
    // The music and the jump sound, each composed when it is first wanted.
    g.scores = scores();
    // The phone's back: in a run it pauses, and once paused it leaves as the stop button does;
    // in the menu it is the rate prompt's "no", else the open panel's way back, and on the main
    // panel nothing (none of them is on screen there).
    g.backButtons = [](const engine::Engine& e) {
        return std::vector<std::string>{e.timeScale() == 0 ? buttons::b_stop : buttons::b_pause, buttons::rateno,
                                        buttons::back, buttons::back_menu};
    };
    g.services.put(config);
    g.services.put(network);
    g.services.put(network->slot());
    g.overlays = {ads::adCardsOverlay(network->slot())};
    g.registerBehaviours = [](engine::Registry& r) {
        run::registerBehaviours(r);
        menu::registerBehaviours(r);
        ads::registerBehaviours(r);
        decorations::registerBehaviours(r);
    };
    g.addFlags = [configFile, network](engine::Runner& runner) {
        std::string* file = configFile.get();  // lives with the definition, which the runner keeps
        runner.flags().add(
            {"--config", "PATH", "read the outside links and advertising ids from PATH", [file](std::string_view v) {
                 if (v.empty()) throw engine::FlagError{"--config", "needs a path"};
                 // Given on purpose, a file that cannot be one ends the start; a missing one
                 // only turns the links and ads off (one line, at start).
                 if (const std::string problem = foundation::configFileProblem(std::string(v)); !problem.empty())
                     throw engine::FlagError{"--config", "'" + std::string(v) + "' " + problem};
                 *file = v;
             }});
        network->addFlags(runner);
    };
    if (checks == SceneChecks::Included) {
        g.checkScenes = checkScenes;
    }
    g.replays = replayRules();
    g.onEngineReady = [configFile, config, network](engine::Engine& e, engine::Host& host) {
        // The host reads regular files of a sane size only: a folder or a device in its place
        // is a file that cannot be read.
        if (!configFile->empty()) {
            *config = foundation::loadConfig(*configFile, host.readFile(*configFile), engine::standardError());
            network->configurePacing(config->adsFirstAfter, config->adsMinInterval, config->adsShowDelay);
        }
        reactToPlatform(e);
        showVersion(e);
    };
    return g;
}

}  // namespace game
