/*
 * Runs the main menu as a small state machine: `info` names the action in progress and `timer`
 * counts the seconds since it was set. A press puts a ButtonClick on the object it hits; when the
 * bounce ends, that sends DoAction to the main camera object. DoAction looks the name up in a
 * table, whose entries either act at once or leave `info` for the following frames, which slide
 * the panel strip, show the modes or load a scene. There is one `info`, so a newer action replaces
 * one still pending. Lasting values live in the store, and the labels are rewritten from it.
 */
#include "menu/MenuMain.h"

#include <algorithm>
#include <array>

#include "ads/Mailbox.h"
#include "decorations/Fades.h"
#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Config.h"
#include "foundation/Counts.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "menu/Gifts.h"
#include "menu/HeroShop.h"
#include "menu/Links.h"
#include "menu/Music.h"
#include "menu/PlayerClass.h"

namespace menu {

namespace {

// Rest positions of the panel strip "menus" along x.
constexpr float kMainStop = 0;
constexpr float kShopStop = -10;
constexpr float kLeaderboardStop = -20;
constexpr float kAchievementsStop = 10;
constexpr float kMusicStop = 20;
constexpr float kSlideSpeed = 75;  // world units per second

// World y of the mode panel: 0 keeps it out of view, -100 brings its buttons into view.
constexpr float kModesHidden = 0;
constexpr float kModesShown = -100;

// World y of the rate prompt.
constexpr float kRateShown = 0;
constexpr float kRateHidden = 900;

// The rate prompt shows at a completed return while the counter is in this range.
constexpr int kRateFirst = 2;
constexpr int kRateLast = 49;

constexpr int kLevelGold = 3765;

// The actions that launch a run (or quit) after the shade has faded in for a second.
constexpr std::array<std::string_view, 6> kLaunches = {buttons::easy, buttons::medium, buttons::hard,
                                                       buttons::exit, buttons::timer,  buttons::hardmode};

bool isLaunch(std::string_view n) { return std::find(kLaunches.begin(), kLaunches.end(), n) != kLaunches.end(); }

void setLabel(const engine::Ref& label, int value) { label->text().text = engine::formatNumber(value); }

}  // namespace

void setWorldY(engine::SceneObject& o, float y) {
    engine::Vec3 p = o.position();
    p.y = y;
    o.setPosition(p);
}

void setWorldX(engine::SceneObject& o, float x) {
    engine::Vec3 p = o.position();
    p.x = x;
    o.setPosition(p);
}

// The two handlers are the menu's way in for messages: DoAction arrives from ButtonClick with the
// pressed object.
void MenuMain::describe(engine::ClassBuilder<MenuMain>& c) {
    c.hidden("bg_sdw", &MenuMain::bg_sdw)
        .hidden("t_gold", &MenuMain::t_gold)
        .hidden("t_gold2", &MenuMain::t_gold2)
        .hidden("t_class_name", &MenuMain::t_class_name)
        .hidden("t_hard_lvl", &MenuMain::t_hard_lvl)
        .hidden("t_timer_lvl", &MenuMain::t_timer_lvl)
        .hidden("t_play_lvl", &MenuMain::t_play_lvl)
        .hidden("t_play_lvl_easy", &MenuMain::t_play_lvl_easy)
        .hidden("t_play_lvl_hard", &MenuMain::t_play_lvl_hard)
        .hidden("t_play_lvl_medium", &MenuMain::t_play_lvl_medium)
        .hidden("game_modes", &MenuMain::game_modes)
        .hidden("t_nextlevel", &MenuMain::t_nextlevel)
        .field("buyparticle", &MenuMain::buyparticle)
        .hidden("info", &MenuMain::info)
        .hidden("timer", &MenuMain::timer)
        .hidden("summ_level", &MenuMain::summ_level)
        .hidden("lang", &MenuMain::lang)
        .field("GoldEffect", &MenuMain::GoldEffect)
        .field("CoinsMissingNote", &MenuMain::CoinsMissingNote)
        .field("CoinsMissingEng", &MenuMain::CoinsMissingEng)
        .field("CoinsMissingRus", &MenuMain::CoinsMissingRus)
        .handler(messages::DoAction, &MenuMain::DoAction)
        .handler(messages::GoldUpdate, &MenuMain::GoldUpdate);
}

// start() already writes through these references, so they have to be found before it runs.
void MenuMain::awake() {
    engine::Engine& e = engine();
    bg_sdw = e.find(objects::bg_sdw);
    t_gold = e.find(objects::t_gold);
    t_gold2 = e.find(objects::t_gold2);
    t_class_name = e.find(objects::t_class_name);
    t_hard_lvl = e.find(objects::t_hard_lvl);
    t_timer_lvl = e.find(objects::t_timer_lvl);
    t_play_lvl = e.find(objects::t_play_lvl);
    t_play_lvl_easy = e.find(objects::t_play_lvl_easy);
    t_play_lvl_hard = e.find(objects::t_play_lvl_hard);
    t_play_lvl_medium = e.find(objects::t_play_lvl_medium);
    game_modes = e.find(objects::game_modes);
    t_nextlevel = e.find(objects::t_nextlevel);
}

void MenuMain::start() {
    engine::Engine& e = engine();
    engine::Store& store = e.store();
    // Takes down the banner that launchRun() asks for when a run starts.
    ads::Mailbox(*e.find(objects::ADS)).post(ads::Command::HideBanner);
    setWorldY(*game_modes, kModesHidden);
    placeGiftButtons(e);
    // A current hero of 0 means none is chosen yet. chooseHero() takes the tint off the current
    // hero's button, so there has to be one.
    if (store.getInt(keys::CurrentHero) == 0) store.setInt(keys::CurrentHero, 1);
    store.setInt(keys::heroKey(1), 1);  // hero 1 is always owned
    if (e.systemLanguage() == languages::Russian) lang = 1;
    // The total is worked out anew from the three difficulties and stored before
    // writeRecordLabels() reads it back.
    store.setInt(keys::lvl,
                 keys::addSaturating(keys::addSaturating(store.getInt(keys::lvl_e), store.getInt(keys::lvl_m)),
                                     store.getInt(keys::lvl_h)));
    writeRecordLabels();
    const std::int32_t records = keys::addSaturating(store.getInt(keys::hard), store.getInt(keys::timer));
    // The records count double: 30 levels with records of 5 and 20 give 30 + 2 * 25 = 80. The
    // helpers saturate, so huge stored values stop at the limit instead of overflowing.
    summ_level = static_cast<float>(keys::addSaturating(store.getInt(keys::lvl), keys::multiplySaturating(2, records)));
    // The change count is noted here so that update() refreshes the shop only for outside changes
    // that come later.
    storeChanges_ = store.outsideChanges();
    // Our own object matches no entry: this only writes the class and gold labels.
    DoAction(engine::Ref(object()));
}

void MenuMain::writeRecordLabels() {
    engine::Store& store = engine().store();
    setLabel(t_timer_lvl, store.getInt(keys::timer));
    setLabel(t_hard_lvl, store.getInt(keys::hard));
    setLabel(t_play_lvl, store.getInt(keys::lvl));
    setLabel(t_play_lvl_easy, store.getInt(keys::lvl_e));
    setLabel(t_play_lvl_medium, store.getInt(keys::lvl_m));
    setLabel(t_play_lvl_hard, store.getInt(keys::lvl_h));
}

void MenuMain::update() {
    engine::Engine& e = engine();
    // Another tab's purchases, choices and coins, or a purchase of this tab undone for them.
    if (const std::uint64_t changes = e.store().outsideChanges(); changes != storeChanges_) {
        storeChanges_ = changes;
        showHeroesAsStored(e, CoinsMissingNote, lang == 1 ? CoinsMissingRus : CoinsMissingEng);
        // Coins can change from outside too, and no press follows that would rewrite their labels.
        GoldUpdate();
    }
    if (e.pointerPressed()) {
        const engine::Vec3 world = e.screenToWorld(e.pointerPosition());
        // A press that hits nothing gives an empty reference and has no effect. One that hits does
        // not act yet: the action comes when the button's bounce ends.
        if (engine::Ref hit = e.hitTest(world)) e.attach<ButtonClick>(*hit);
    }
    timer += e.deltaTime();
    runPendingAction();
}

// Carries on the action named by `info`, once per frame. The launches, the exit and the mode panel
// wait for the timer; the slides ignore it and move until they arrive. A finished action clears
// `info`, so it does not run again.
void MenuMain::runPendingAction() {
    engine::Store& store = engine().store();
    // Strictly more than 1: an action that sets the timer to 0 waits a full second, while one that
    // sets it to 1 is due as soon as any frame time is added.
    const bool due = timer > 1;
    if (info == buttons::play && due) {
        setWorldY(*game_modes, kModesShown);
        info.clear();
    }
    if (info == buttons::easy && due) launchRun(store.getInt(keys::lvl_e), modes::easy, scenes::run, true);
    if (info == buttons::medium && due) launchRun(store.getInt(keys::lvl_m), modes::medium, scenes::run, true);
    if (info == buttons::hard && due) launchRun(store.getInt(keys::lvl_h), modes::hard, scenes::run, true);
    // This mode starts from the fixed level 1 and the timer mode below from 500, where the three
    // difficulties go on from their stored levels.
    if (info == buttons::hardmode && due) launchRun(1, modes::hardmode, scenes::run, true);
    if (info == buttons::exit && due) engine().quit();
    // The timer run is the one launch that loads a scene of its own and asks for no banner.
    if (info == buttons::timer && due) launchRun(500, modes::timer, scenes::timelaps, false);

    const engine::Ref menus = engine().find(objects::menus);
    // The order around && matters: slide() moves the strip whenever it is called, so the name has
    // to match first.
    if (info == buttons::shop && slide(menus, -1, kShopStop)) info.clear();
    if (info == buttons::leaderboard && slide(menus, -1, kLeaderboardStop)) info.clear();
    if (info == buttons::back && slide(menus, 1, kMainStop)) {
        info.clear();
        afterReturnToMain();
    }
    if (info == buttons::back_menu) {
        setWorldY(*game_modes, kModesHidden);
        info.clear();
    }
    if (info == buttons::achive && slide(menus, 1, kAchievementsStop)) info.clear();
    if (info == buttons::music && slide(menus, 1, kMusicStop)) {
        // The chosen track is shown only once the music panel has come to rest.
        MusicSelected(info);
        info.clear();
    }
}

// The launch rows keep `info`: the scene change ends the menu.
void MenuMain::launchRun(int levelFrom, int mode, const char* scene, bool showBanner) {
    engine::Engine& e = engine();
    {
        engine::StoreTransaction launch(e.store());  // the run's level and mode go together
        e.store().setInt(keys::lvl_cur, levelFrom);
        e.store().setInt(keys::lvl_type, mode);
    }
    if (showBanner) ads::Mailbox(*e.find(objects::ADS)).post(ads::Command::ShowBanner);
    // The level, the mode and the banner request go out before the change of scene, so they are in
    // place when the run begins.
    e.loadScene(scene);
}

// Moves the strip one frame's step and reports whether it has passed the stop. At 60 frames a
// second a step is 75 / 60 = 1.25 units: from -9.5 towards -10 it reaches -10.75, counts as
// arrived and is set back to exactly -10. The direction has to fit the stop: a strip already
// beyond it jumps there at once, as "back" does from the achievements at 10.
bool MenuMain::slide(const engine::Ref& menus, float direction, float stop) {
    menus->translate({direction * kSlideSpeed * engine().deltaTime(), 0, 0}, true);
    const float x = menus->position().x;
    const bool arrived = direction < 0 ? x < stop : x > stop;
    if (arrived) setWorldX(*menus, stop);
    return arrived;
}

// The rate prompt counts completed returns to the main panel.
void MenuMain::afterReturnToMain() {
    engine::Store& store = engine().store();
    const int rate = store.getInt(keys::rate);
    // The counter is tested before it is raised: from 0, the first two returns read 0 and 1 and
    // show nothing, and the third reads 2 and brings the prompt up.
    if (rate >= kRateFirst && rate <= kRateLast) setWorldY(*engine().find(objects::RateUs), kRateShown);
    keys::addToKey(store, keys::rate, 1);
}

// Every entry that matches runs: at most one by the name (each name has one), then the two
// by the tag.
void MenuMain::DoAction(const engine::Ref& infs) {
    const std::string name = infs->name();
    // Has to be read before the table entry runs, since that may overwrite `info`.
    const bool launchWaiting = isLaunch(info);
    YourClass();
    if (const auto entry = actions().find(name); entry != actions().end()) entry->second(*this, name);
    if (infs->compareTag(tags::HeroSelect)) chooseHero(engine(), infs);
    // The tag of a bought button changes only when its set-up starts, on the next frame, so one
    // press cannot both buy a hero and choose it.
    if (infs->compareTag(tags::HeroBuy)) {
        if (const int missing = buyHero(engine(), infs, buyparticle); missing > 0)
            showCoinsMissing(engine(), *infs, CoinsMissingNote, lang == 1 ? CoinsMissingRus : CoinsMissingEng, missing);
    }
    // An action that replaced a waiting launch gives the menu back: the shade lifts again.
    if (launchWaiting && !isLaunch(info)) decorations::liftShade(engine(), *bg_sdw);

    // Comes last because the entries and a purchase can change the coins.
    GoldUpdate();
}

// These are the tags DoAction() acts on besides the names in the table; the two have to be kept in
// step.
bool MenuMain::isActionTag(std::string_view tag) { return tag == tags::HeroSelect || tag == tags::HeroBuy; }

// The table is built once, at the first call, and shared by every later menu. Its functions
// therefore take the menu as an argument and capture none, or they would point at a menu that has
// ended.
const MenuMain::ActionTable& MenuMain::actions() {
    static const ActionTable table = [] {
        ActionTable t;
        t[buttons::lvlGold] = [](MenuMain& m, const std::string&) {
            m.engine().store().setInt(keys::gold, kLevelGold);
        };
        t[buttons::rateyes] = [](MenuMain& m, const std::string&) {
            // 100 lies above kRateLast and the counter goes up from there, so the prompt stays
            // away.
            m.engine().store().setInt(keys::rate, 100);
            setWorldY(*m.engine().find(objects::RateUs), kRateHidden);
            openOutsideLink(m.engine(), "store page", foundation::configOf(m.engine()).storePage,
                            engine::standardError());
        };
        t[buttons::rateno] = [](MenuMain& m, const std::string&) {
            // Below kRateFirst, so the prompt is only put off: the next three returns read -1, 0
            // and 1, and the fourth reads 2 and shows it again.
            m.engine().store().setInt(keys::rate, -1);
            setWorldY(*m.engine().find(objects::RateUs), kRateHidden);
        };
        // A launch or the exit waits one second while the shade fades in.
        for (const std::string_view launch : kLaunches) {
            t[std::string(launch)] = [](MenuMain& m, const std::string& name) {
                m.info = name;
                m.engine().attach<decorations::AlphaBgSdw>(*m.bg_sdw);
                // The timer runs on between actions, so without this reset the launch could be due
                // at once, before the shade has faded in.
                m.timer = 0;
            };
        }
        for (const char* slide :
             {buttons::shop, buttons::back, buttons::achive, buttons::music, buttons::leaderboard}) {
            t[slide] = [](MenuMain& m, const std::string& name) {
                m.info = name;
                m.timer = 0;
            };
        }
        for (const char* panel : {buttons::play, buttons::back_menu}) {
            t[panel] = [](MenuMain& m, const std::string& name) {
                m.info = name;
                m.timer = 1;  // takes effect on the next frame
            };
        }
        t[buttons::get_coin] = [](MenuMain& m, const std::string&) {
            // runPendingAction() has no row for this name. Setting it starts nothing later, but it
            // does drop an action that was still pending, such as a launch.
            m.info = buttons::get_coin;
            requestVideoReward(m.engine());
            m.timer = 0;
        };
        t[buttons::info] = [](MenuMain& m, const std::string&) {
            m.timer = 0;
            openOutsideLink(m.engine(), "social page", foundation::configOf(m.engine()).socialPage,
                            engine::standardError());
            m.info = buttons::info;
        };
        const auto track = [](MenuMain& m, const std::string& name) {
            m.timer = 0;
            // Set before the call, because TapMusicSelected() takes the chosen track from `info`.
            m.info = name;
            m.TapMusicSelected();
        };
        t[tracks::random] = track;
        for (int n = 1; n <= tracks::entries; ++n) t[tracks::entry(n)] = track;
        t[buttons::daily_bonus] = [](MenuMain& m, const std::string&) { m.claimDailyGift(); };
        t[buttons::policy_t] = [](MenuMain& m, const std::string&) {
            m.timer = 0;
            openOutsideLink(m.engine(), "developer page", foundation::configOf(m.engine()).developerPage,
                            engine::standardError());
            m.info = buttons::policy_t;
        };
        return t;
    }();
    return table;
}

void MenuMain::claimDailyGift() {
    // A repeated press leaves here before `timer` and `info` are touched, so an action still
    // pending goes on undisturbed.
    if (!dailyGiftDue(engine())) return;
    timer = 0;
    payDailyGift(engine(), GoldEffect);
    GoldUpdate();
    info = buttons::daily_bonus;
}

// The class follows `summ_level`, which start() works out from the levels and records; a `lang` of
// 1 stands for Russian.
void MenuMain::YourClass() { showClass(engine(), summ_level, lang == 1, t_nextlevel, t_class_name); }

void MenuMain::TapMusicSelected() {
    chooseTrack(engine(), info);
    MusicSelected(info);
}

void MenuMain::MusicSelected(const std::string&) { showChosenTrack(engine()); }

void MenuMain::GoldUpdate() {
    engine::Store& store = engine().store();
    setLabel(t_gold, store.getInt(keys::gold));
    setLabel(t_gold2, store.getInt(keys::gold));
}

// --- ButtonClick -------------------------------------------------------------------------

void ButtonClick::describe(engine::ClassBuilder<ButtonClick>& c) {
    c.hidden("speed", &ButtonClick::speed).hidden("start_x", &ButtonClick::start_x);
}

// Remembers the full size, then shrinks the button to 85 percent. It grows back by 1 scale unit
// per second, so a button of scale 1 takes about 0.15 s until its action is sent.
void ButtonClick::start() {
    start_x = object().localScale().x;
    object().setLocalScale(object().localScale() * 0.85f);
    speed = 1;
}

void ButtonClick::update() {
    // Only x is tracked and y and z are set to it, so the scale is uniform from here on.
    const float s = object().localScale().x + engine().deltaTime() * speed;
    object().setLocalScale({s, s, s});
    if (object().localScale().x > start_x) {
        // A frame's step can overshoot, so the remembered size is put back exactly. This comes
        // before the message, so the action finds the button at full size; the removal after it
        // makes each click send one message.
        object().setLocalScale({start_x, start_x, start_x});
        engine().broadcast(*engine().mainCameraObject(), messages::DoAction, engine::Ref(object()));
        remove();
    }
}

}  // namespace menu
