/*
 * Ties the menu's behaviour types to string names in the registry it is given; `FakeScore` takes
 * its name from the constant `kFakeScoreName`, the others from literals written here.
 */
#include "menu/Register.h"

#include "menu/HeroShop.h"
#include "menu/Leaderboard.h"
#include "menu/MenuMain.h"
#include "menu/Music.h"
#include "menu/PlayerClass.h"
#include "menu/PressLook.h"
#include "menu/ReplayMenu.h"

namespace menu {

void registerBehaviours(engine::Registry& r) {
    r.add<MenuMain>("MenuMain");
    r.add<ButtonClick>("ButtonClick");
    r.add<PressLook>("PressLook");
    r.add<ReplayMenu>("ReplayMenu");
    r.add<OnButtonHeroSelect>("OnButtonHeroSelect");
    r.add<music_plays>("music_plays");
    r.add<OnAchiveForm>("OnAchiveForm");
    r.add<FakeScore>(kFakeScoreName);
}

}  // namespace menu
