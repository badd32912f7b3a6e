/*
 * Builds the start-up scene and the menu scene from their data and tests what the menu's
 * behaviours rely on at run time. checkScenes is the entry: it wraps each scene in a SceneCheck,
 * which keeps the built objects alive as one flat list in tree order, and hands that to the check
 * functions. These look objects up by name or by the behaviour they carry, and append what they
 * find to the caller's problem list with the scene's file name. A failed check ends at most its
 * own function, so one run can report problems from several areas.
 */
#include "menu/MenuSceneChecks.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>

#include "decorations/Fades.h"
#include "foundation/Names.h"
#include "menu/HeroShop.h"
#include "menu/Leaderboard.h"
#include "menu/MenuMain.h"
#include "menu/Music.h"

namespace menu {

namespace {

using engine::Problem;
using engine::SceneObject;

// One object of a built scene with its path from the file's top level.
struct Placed {
    // Not owned: the object lives as long as the root that holds it, which SceneCheck keeps in
    // roots_.
    SceneObject* object;
    std::string path;
};

// Walks each tree depth first, parent before children, so the index in the result is the object's
// place in scene order; checkController compares such indices. A root's path is its bare name, and
// a child adds "/" and its own name, as in "Panel/1/text_price". Inactive objects are included,
// which checkLookups needs in order to report them.
std::vector<Placed> flatten(const std::vector<std::shared_ptr<SceneObject>>& roots) {
    std::vector<Placed> out;
    std::function<void(SceneObject&, const std::string&)> walk = [&](SceneObject& o, const std::string& parent) {
        const std::string path = parent.empty() ? o.name() : parent + "/" + o.name();
        out.push_back({&o, path});
        for (const auto& c : o.children()) walk(*c, path);
    };
    for (const auto& r : roots) walk(*r, "");
    return out;
}

// A plain decimal hero number: digits only, no leading zero.
bool isHeroNumber(const std::string& s) {
    if (s.empty() || s.front() == '0') return false;
    // At most nine digits pass, so the largest accepted name is 999999999. That fits a 32-bit int,
    // and the std::stoi in checkHeroButtons cannot overflow on it.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) && s.size() < 10;
}

// Looser than isHeroNumber: one leading '+', a minus sign and leading zeros pass, so "+50" gives
// 50 and "007" gives 7. Since std::from_chars does not take a '+', it is stepped over first. The
// whole string must be used up, so "50 " and "50c" fail, as do an empty string and a number too
// large for int. Callers check the range themselves.
bool parsesAsInt(const std::string& s, int& out) {
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') ++first;
    auto r = std::from_chars(first, last, out);
    return !s.empty() && r.ec == std::errc() && r.ptr == last;
}

// One built scene with its lookups and its channel for problems. The constructor fills objects_
// and nothing changes it afterwards, so the Placed pointers that the lookups hand out stay valid
// as long as the SceneCheck does.
class SceneCheck {
public:
    SceneCheck(const engine::SceneLibrary& lib, int index, std::vector<Problem>& problems)
        : problems_(problems), file_(lib.nameOf(index) + ".json") {
        std::vector<Problem> ignored;  // the loader has reported the data's own problems
        // The order matters: objects_ holds raw pointers into the trees that roots_ owns, so the
        // roots must be stored before they are flattened.
        roots_ = lib.buildScene(index, ignored);
        objects_ = flatten(roots_);
    }

    // The scene's file name is filled in here. Checks that concern the scene as a whole pass an
    // empty object and field.
    void report(const std::string& object, const std::string& field, const std::string& message) {
        problems_.push_back({file_, object, field, message});
    }

    // The active objects of that name.
    std::vector<const Placed*> active(const std::string& name) const {
        std::vector<const Placed*> out;
        for (const Placed& p : objects_) {
            if (p.object->name() == name && p.object->activeInHierarchy()) out.push_back(&p);
        }
        return out;
    }

    // The one active object that a behaviour finds by `name`; reported when absent or not unique.
    const Placed* lookedUp(const std::string& name, const char* why) {
        // Inactive objects do not count, neither as a match nor as a duplicate. With several
        // matches only the second in tree order is reported, and the first is still returned, so
        // the caller can go on checking it. A null result has already been reported, and callers
        // just skip it.
        const auto found = active(name);
        if (found.empty()) {
            report("", "", "no active object named '" + name + "' (" + why + ")");
            return nullptr;
        }
        if (found.size() > 1) {
            report(found[1]->path, "",
                   "a second active object named '" + name + "'; it is found by name (" + why + ")");
        }
        return found.front();
    }

    // Pairs each object that has a behaviour of type T with that behaviour, in tree order.
    // Inactive objects are included, unlike in active(), so a caller that needs an active object
    // must ask for that separately.
    template <class T>
    std::vector<std::pair<const Placed*, T*>> carrying() const {
        std::vector<std::pair<const Placed*, T*>> out;
        for (const Placed& p : objects_) {
            if (T* b = p.object->find<T>()) out.emplace_back(&p, b);
        }
        return out;
    }

    const std::vector<Placed>& objects() const { return objects_; }

private:
    std::vector<Problem>& problems_;
    std::string file_;
    std::vector<std::shared_ptr<SceneObject>> roots_;
    std::vector<Placed> objects_;
};

// These carry the same names as the label references in MenuMain; checkLookups demands exactly one
// active object for each.
const char* const kControllerLabels[] = {objects::bg_sdw,          objects::t_gold,          objects::t_gold2,
                                         objects::t_class_name,    objects::t_hard_lvl,      objects::t_timer_lvl,
                                         objects::t_play_lvl,      objects::t_play_lvl_easy, objects::t_play_lvl_medium,
                                         objects::t_play_lvl_hard, objects::game_modes,      objects::t_nextlevel};
// Labels that code writes: a localised text there would be overwritten or would overwrite.
const char* const kWrittenLabels[] = {objects::t_gold,          objects::t_gold2,           objects::t_class_name,
                                      objects::t_hard_lvl,      objects::t_timer_lvl,       objects::t_play_lvl,
                                      objects::t_play_lvl_easy, objects::t_play_lvl_medium, objects::t_play_lvl_hard,
                                      objects::t_nextlevel,     children::text_price,       objects::your_place,
                                      objects::your_time,       children::number,           children::name,
                                      children::time,           children::t_progress,       children::t_lvlachive};

// The names the music panel looks up when it moves the highlight: random play first, then the
// numbered entries counted from 1.
std::vector<std::string> trackEntries() {
    std::vector<std::string> names = {tracks::random};
    for (int n = 1; n <= tracks::entries; ++n) names.push_back(tracks::entry(n));
    return names;
}

// Checks the object that carries MenuMain, the templates it spawns from and its place before the
// hero buttons. A missing main camera or controller ends this function early, because the later
// tests read the controller's fields.
void checkController(SceneCheck& menu) {
    const Placed* camera = nullptr;
    for (const Placed& p : menu.objects()) {
        // Only an active object with the main flag set counts. The first one in tree order is
        // taken, and a further main camera is not reported.
        if (p.object->hasCamera() && p.object->camera().main && p.object->activeInHierarchy()) {
            camera = &p;
            break;
        }
    }
    if (!camera) return menu.report("", "", "no main camera");
    auto* controller = camera->object->find<MenuMain>();
    if (!controller) return menu.report(camera->path, "behaviours", "the main camera's object carries no MenuMain");
    // The controller's start hands it its own object, so a name or tag of the dispatch would
    // run that action at every menu start.
    if (MenuMain::isActionName(camera->object->name()))
        menu.report(camera->path, "name",
                    "the main camera's object is named like the menu's action '" + camera->object->name() +
                        "', which every menu start would run");
    if (MenuMain::isActionTag(camera->object->tag()))
        menu.report(camera->path, "tag",
                    "the main camera's object bears the menu's action tag '" + camera->object->tag() +
                        "', which every menu start would run");
    // Without them a purchase or a gift would be stored without its effect and its coins.
    if (!controller->GoldEffect) {
        menu.report(camera->path, "MenuMain.GoldEffect", "must name the template of the gift's coin text");
    } else if (!controller->GoldEffect->hasText()) {
        menu.report(camera->path, "MenuMain.GoldEffect", "the template needs a text label");
    }
    bool noteHasText = false;
    if (controller->CoinsMissingNote) {
        // The flag gathers over the whole tree with |=, so an object without text that is visited
        // later cannot clear it.
        engine::forEachInTree(*controller->CoinsMissingNote,
                              [&](engine::SceneObject& o) { noteHasText |= o.hasText(); });
    }
    if (!controller->CoinsMissingNote) {
        menu.report(camera->path, "MenuMain.CoinsMissingNote",
                    "must name the template of the coins a hero still needs");
    } else if (!noteHasText) {
        menu.report(camera->path, "MenuMain.CoinsMissingNote", "the template needs a text label");
    }
    if (!controller->buyparticle)
        menu.report(camera->path, "MenuMain.buyparticle", "must name the template of the purchase effect");
    // The controller starts first, so a fresh store's hero 1 is owned before the buttons set up.
    const auto buttons = menu.carrying<OnButtonHeroSelect>();
    if (!buttons.empty()) {
        const auto& objs = menu.objects();
        // Both pointers refer to elements of the same objects_ vector, so their difference is the
        // distance in tree order. Testing the first button is enough: carrying() keeps tree order,
        // so when that one follows the camera the others do too.
        auto position = [&](const Placed* p) { return p - objs.data(); };
        if (position(buttons.front().first) < position(camera))
            menu.report(buttons.front().first->path, "", "a hero button comes before the main camera with MenuMain");
    }
}

void checkLookups(SceneCheck& menu) {
    for (const char* name : kControllerLabels) menu.lookedUp(name, "MenuMain");
    for (const char* name : {objects::menus, objects::RateUs, buttons::daily_bonus, buttons::get_coin,
                             objects::BlockHero, objects::your_place, objects::your_time, buttons::YOR_RANK_PLACE})
        menu.lookedUp(name, "menu panels");
    for (const std::string& t : trackEntries()) {
        // lookedUp has already reported an absent entry, hence the null test before the components
        // are read. The sprite is required because showHighlight changes its alpha.
        const Placed* p = menu.lookedUp(t, "music panel");
        if (p && (!p->object->hasSprite() || !p->object->hasBody()))
            menu.report(p->path, "", "a track entry needs a sprite (its highlight) and a collider");
    }
    for (int n = 1; n <= buttons::achievementRows; ++n) {
        const Placed* p = menu.lookedUp(buttons::achievementRow(n), "achievement rows");
        // The two children must be direct ones: OnAchiveForm::start goes through the row's own
        // children only and fills both labels.
        if (p && (!p->object->child(children::t_progress) || !p->object->child(children::t_lvlachive)))
            menu.report(p->path, "", "an achievement row needs the children 't_progress' and 't_lvlachive'");
    }
    // This pass covers the whole scene, inactive objects included. An object is inactive here also
    // when only a parent of it is switched off, and without behaviours it is not reported.
    for (const Placed& p : menu.objects()) {
        if (!p.object->behaviours().empty() && !p.object->activeInHierarchy())
            menu.report(p.path, "active",
                        "an inactive object never starts its behaviours; move panels out of view instead");
        if (!p.object->find<decorations::Translate>()) continue;
        for (const char* written : kWrittenLabels) {
            if (p.object->name() == written)
                menu.report(p.path, "behaviours", "Translate on a label that the menu's code writes");
        }
    }
}

// Returns the highest hero number of the shop.
int checkHeroButtons(SceneCheck& menu) {
    // Numbers need not be contiguous: buttons 1, 2 and 5 give 5. With no validly named button it
    // stays 0, and the test for hero 1 after the loop is skipped.
    int highest = 0;
    bool heroOneSelectable = false;
    for (const auto& [placed, b] : menu.carrying<OnButtonHeroSelect>()) {
        SceneObject& button = *placed->object;
        if (!isHeroNumber(button.name())) {
            menu.report(placed->path, "name", "a hero button is named by its hero number in plain decimal");
            continue;
        }
        const int hero = std::stoi(button.name());
        highest = std::max(highest, hero);
        // The button itself may be inactive or share its name with another active object, such as
        // a leaderboard row; this lookup reports both cases.
        menu.lookedUp(button.name(), "the current hero's button");
        if (!button.hasSprite()) menu.report(placed->path, "sprite", "a hero button is tinted: it needs a sprite");
        if (!button.hasBody()) menu.report(placed->path, "colliders", "a hero button needs a collider");
        bool hasDecoration = false;
        for (const auto& c : button.children()) {
            if (c->name() == children::price_hero) hasDecoration = true;
            int price = 0;
            if (c->name() == children::text_price &&
                (!c->hasText() || !parsesAsInt(c->text().text, price) || price < 0))
                menu.report(placed->path + "/text_price", "text", "the price must be a whole number of coins");
        }
        // Stays false when no button is named "1", so a shop that starts at hero 2 is reported
        // after the loop as well.
        if (hero == 1) heroOneSelectable = button.compareTag(tags::HeroSelect) || hasDecoration;
    }
    if (highest > 0 && !heroOneSelectable)
        menu.report("", "", "hero button '1' must start tagged HeroSelect or carry a 'price_hero' child");
    return highest;
}

void checkLeaderboard(SceneCheck& menu) {
    for (const auto& [placed, score] : menu.carrying<FakeScore>()) {
        // This object carries FakeScore too, but its name is not a row number, so the row rules do
        // not apply to it.
        if (placed->object->name() == buttons::YOR_RANK_PLACE) continue;
        int k = 0;
        if (!parsesAsInt(placed->object->name(), k) || k < 1) {
            menu.report(placed->path, "name", "a leaderboard row is named by its row number");
            continue;
        }
        // Rows and hero buttons share one namespace for find by name. Row "5" would clash with
        // hero button "5", whereas "05" or "+5" still parses as row 5 and fails isHeroNumber, so
        // it is accepted.
        if (isHeroNumber(placed->object->name()))
            menu.report(placed->path, "name", "a row named like a hero button hides that button from find by name");
        // Row k needs at least k entries in both lists: row 3 is reported when either holds only
        // two. The cast is sound because k is at least 1 here.
        if (score->Names.size() < static_cast<std::size_t>(k) || score->Scores.size() < static_cast<std::size_t>(k))
            menu.report(placed->path, kFakeScoreName, "Names and Scores need an entry for row " + std::to_string(k));
    }
}

void checkMusicPlayer(SceneCheck& startup) {
    const Placed* player = startup.lookedUp(objects::MUSIC, "the music panel");
    if (!player) return;
    if (player->object->parent()) startup.report(player->path, "", "'_MUSIC' must be a root to be kept across loads");
    if (!player->object->hasAudio()) startup.report(player->path, "audio", "'_MUSIC' needs an audio source");
    auto* music = player->object->find<music_plays>();
    if (!music) return startup.report(player->path, "behaviours", "'_MUSIC' carries no music_plays");
    if (music->otherClip.size() < 11) startup.report(player->path, "music_plays.otherClip", "needs the 11 track clips");
    for (std::size_t i = 0; i < music->otherClip.size(); ++i) {
        // Index 0 belongs to entry 1, so the name wanted for otherClip[i] is entry i + 1. A clip
        // in the wrong place would play under another entry's name, and showChosenTrack, which
        // searches for an object by the clip's name, would light the wrong entry. An empty slot is
        // reported the same way.
        const std::string want = tracks::entry(static_cast<int>(i) + 1);
        const engine::ClipRef& c = music->otherClip[i];
        if (!c || c.clip->name != want)
            startup.report(player->path, "music_plays.otherClip[" + std::to_string(i) + "]",
                           "must be the clip '" + want + "' (the highlight is found by the clip's name)");
    }
}

}  // namespace

int checkScenes(const engine::SceneLibrary& library, std::vector<Problem>& problems) {
    // Both a start-up and a menu scene are needed; a smaller library is skipped without a report
    // and counts as having no heroes.
    if (library.sceneCount() < 2) return 0;
    SceneCheck startup(library, scenes::startup, problems);
    startup.lookedUp(objects::ADS, "the ad channel");
    checkMusicPlayer(startup);

    SceneCheck menu(library, scenes::menu, problems);
    checkController(menu);
    checkLookups(menu);
    const int heroes = checkHeroButtons(menu);
    checkLeaderboard(menu);
    return heroes;
}

}  // namespace menu
