#include "foundation/Game.h"
#include "menu/HeroShop.h"
#include "menu/Leaderboard.h"
#include "menu/MenuMain.h"
#include "menu/Music.h"
#include "menu/PlayerClass.h"
#include "menu/SceneChecks.h"

namespace menu {

void registerBehaviours(engine::Registry& r) {
    r.add<MenuMain>("MenuMain");
    r.add<ButtonClick>("ButtonClick");
    r.add<OnButtonHeroSelect>("OnButtonHeroSelect");
    r.add<music_plays>("music_plays");
    r.add<OnAchiveForm>("OnAchiveForm");
    r.add<FakeScore>("Fake Score");
}

// The menu needs no flags of its own: presses, the date and the language come from the
// runner's --press, --date and --lang.
void addFlags(engine::Runner&) {}

void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems) {
    checkMenuScenes(library, problems);
}

}  // namespace menu
