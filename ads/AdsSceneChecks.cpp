/*
 * Walks the scenes and then the templates depth first, appending a problem for each object that
 * breaks the ad channel's placement rule. The scenes share one flag that remembers whether an
 * acceptable root was met; in templates a match is a problem at any depth. The flag is read last,
 * to report a library whose scenes gave no such root.
 */
#include "ads/AdsSceneChecks.h"

#include <functional>
#include <string>

#include "ads/AdChannel.h"
#include "foundation/Names.h"

namespace ads {

namespace {

void walk(engine::SceneObject& o, const std::string& path,
          engine::FunctionRef<void(engine::SceneObject&, const std::string&)> fn) {
    fn(o, path);
    for (const auto& c : o.children()) walk(*c, path + "/" + c->name(), fn);
}

// Either half is enough, so a stray single behaviour is caught under any object name.
bool carriesChannel(const engine::SceneObject& o) { return o.find<AdsGo>() || o.find<ads_go>(); }

}  // namespace

// "ADS" is a root of the start-up scene with both halves of the channel, and the only object
// of that name or with those behaviours in any scene or template.
void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems) {
    bool found = false;
    for (int i = 0; i < library.sceneCount(); ++i) {
        const std::string file = library.nameOf(i) + ".json";
        std::vector<engine::Problem> buildProblems;
        for (const auto& root : library.buildScene(i, buildProblems)) {
            walk(*root, root->name(), [&](engine::SceneObject& o, const std::string& path) {
                const bool isAds = o.name() == objects::ADS;
                const bool channelHere = carriesChannel(o);
                if (!isAds && !channelHere) return;
                // Scene 0 is the start-up scene. Of two roots named "ADS" there, the first sets
                // found and the second is reported.
                if (i != 0 || !isAds || o.parent() || found) {
                    problems.push_back(
                        {file, path, "", "the ad channel lives only on one root object \"ADS\" of the start-up scene"});
                    return;
                }
                // Set before the halves are checked: an "ADS" lacking one gives that problem
                // alone, not the closing one as well.
                found = true;
                if (!o.find<AdsGo>() || !o.find<ads_go>())
                    problems.push_back({file, path, "behaviours", "\"ADS\" needs both AdsGo and ads_go"});
            });
        }
    }
    for (const auto& name : library.templateNames()) {
        walk(*library.templ(name), name, [&](engine::SceneObject& o, const std::string& path) {
            if (o.name() == objects::ADS || carriesChannel(o))
                problems.push_back({"templates/" + name + ".json", path, "", "the ad channel is never spawned"});
        });
    }
    // An empty library has no scene 0 to name, so it reports nothing.
    if (!found && library.sceneCount() > 0)
        problems.push_back({library.nameOf(0) + ".json", "", "", "no root object \"ADS\" with AdsGo and ads_go"});
}

}  // namespace ads
