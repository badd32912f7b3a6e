/*
 * Fills in the rules a recorder needs to recognise and rank runs; the callbacks read the engine's
 * store and scene when called, not here.
 */
#include "game/Replays.h"

#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "run/Gener.h"
#include "run/RunUtil.h"

namespace game {

engine::ReplayRules replayRules() {
    engine::ReplayRules rules;
    rules.version = kRulesVersion;
    rules.runScenes = {scenes::run, scenes::timelaps};
    rules.stopButtons = {buttons::b_stop};
    rules.shareLabels = [](const engine::Engine& e) {
        if (e.systemLanguage() == languages::Russian) return engine::ShareLabels{"ПОДЕЛИТЬСЯ", "ОТПРАВЛЕНО"};
        return engine::ShareLabels{"SHARE", "SHARED"};
    };
    rules.mode = [](engine::Engine& e) { return e.store().getInt(keys::lvl_type); };
    rules.result = [](engine::Engine& e) {
        // The object is used without a null check, so the result can be asked for only while a
        // scene that has it is loaded.
        const run::Gener& generator = e.find(objects::GENERATION)->get<run::Gener>();
        if (e.store().getInt(keys::lvl_type) == modes::timer) return run::ceilToInt(generator.timerLvl);
        return generator.level;
    };
    return rules;
}

}  // namespace game
