/*
 * Runs the subsystems' scene checks one after another, then compares what two of them must agree
 * on; all findings are appended to the caller's list.
 */
#include "game/SceneChecks.h"

#include <string>

#include "ads/AdsSceneChecks.h"
#include "foundation/Names.h"
#include "menu/MenuSceneChecks.h"
#include "run/Control.h"
#include "run/RunSceneChecks.h"

namespace game {

namespace {

// The run draws hero n with element n - 1 of Control's Sprites: one for every hero for sale.
void checkHeroPictures(const engine::SceneLibrary& library, int heroes, std::vector<engine::Problem>& problems) {
    for (const char* scene : {scenes::run, scenes::timelaps}) {
        const int index = library.indexOf(scene);
        // A scene absent from the library is passed over here, without a problem of its own.
        if (index < 0) continue;
        std::vector<engine::Problem> ignored;  // the loader has reported the data's own problems
        for (const auto& root : library.buildScene(index, ignored)) {
            engine::forEachInTree(*root, [&](engine::SceneObject& o) {
                const run::Control* control = o.find<run::Control>();
                // Too few pictures is the problem; extra ones pass. With 9 heroes and 8 pictures,
                // hero 9 would have no element 8.
                if (control && control->Sprites.size() < static_cast<std::size_t>(heroes))
                    problems.push_back({library.nameOf(index) + ".json", o.path(), "Control.Sprites",
                                        "the shop sells " + std::to_string(heroes) + " heroes but Sprites has " +
                                            std::to_string(control->Sprites.size()) + " pictures"});
            });
        }
    }
}

}  // namespace

void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems) {
    run::checkScenes(library, problems);
    // menu::checkScenes returns the number of heroes for sale. As an argument it runs first, so
    // the menu's problems are listed before those about the pictures.
    checkHeroPictures(library, menu::checkScenes(library, problems), problems);
    ads::checkScenes(library, problems);
}

}  // namespace game
