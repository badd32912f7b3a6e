#include "run/RunOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "run/Control.h"
#include "run/Gener.h"
#include "run/RunUtil.h"

namespace run {

namespace {

// A hazard whose centre is this near the hero is ringed about its centre; a larger one (a
// laser's lane) where it met the hero.
constexpr float kRingAroundCentre = 1.5f;

std::string withNumber(const std::string& text, int n) {
    std::string out = text;
    const std::size_t at = out.find("{}");
    if (at != std::string::npos) out.replace(at, 2, engine::formatNumber(n));
    return out;
}

engine::SceneObject& child(engine::SceneObject& parent, const char* name) {
    for (std::size_t i = 0; i < parent.children().size(); ++i) {
        if (parent.children()[i]->name() == name) return *parent.children()[i];
    }
    throw engine::MissingObject("no '" + std::string(name) + "' under '" + parent.name() + "'");
}

// The record a death stores in this mode (the timer mode's seconds, the hard mode's level).
int recordOfMode(engine::Store& store) {
    const int mode = store.getInt(keys::lvl_type);
    if (mode == modes::timer) return store.getInt(keys::timer);
    if (mode == modes::hardmode) return store.getInt(keys::hard);
    return 0;
}

}  // namespace

void RunOverlays::describe(engine::ClassBuilder<RunOverlays>& c) {
    c.field("PausedEng", &RunOverlays::PausedEng)
        .field("PausedRus", &RunOverlays::PausedRus)
        .field("NewBestEng", &RunOverlays::NewBestEng)
        .field("NewBestRus", &RunOverlays::NewBestRus)
        .field("SecondsEng", &RunOverlays::SecondsEng)
        .field("SecondsRus", &RunOverlays::SecondsRus)
        .field("BestEng", &RunOverlays::BestEng)
        .field("BestRus", &RunOverlays::BestRus)
        .field("LevelEng", &RunOverlays::LevelEng)
        .field("LevelRus", &RunOverlays::LevelRus)
        .field("BestLevelEng", &RunOverlays::BestLevelEng)
        .field("BestLevelRus", &RunOverlays::BestLevelRus)
        .hidden("pause_overlay", &RunOverlays::pause_overlay)
        .hidden("death_overlay", &RunOverlays::death_overlay)
        .hidden("death_ring", &RunOverlays::death_ring)
        .hidden("killer", &RunOverlays::killer)
        .hidden("goldAtStart", &RunOverlays::goldAtStart)
        .hidden("recordAtStart", &RunOverlays::recordAtStart)
        .handler(messages::HeroDied, &RunOverlays::HeroDied)
        .handler(messages::PauseChanged, &RunOverlays::PauseChanged);
}

void RunOverlays::awake() {
    pause_overlay = child(object(), objects::pause_overlay);
    death_overlay = child(object(), objects::death_overlay);
    death_ring = child(object(), objects::death_ring);
}

// Before anything can show: the overlays hidden, their fixed texts in the player's language,
// and what this run starts from.
void RunOverlays::start() {
    engine::Store& store = engine().store();
    goldAtStart = store.getInt(keys::gold);
    recordAtStart = recordOfMode(store);
    pause_overlay->setActive(false);
    death_overlay->setActive(false);
    death_ring->setActive(false);
    // The ring marks a place in the world: it leaves the camera, which shakes at a death.
    death_ring->setParent(nullptr, true);
    child(*pause_overlay, objects::pause_text).text().text = inLanguage(PausedEng, PausedRus);
    child(*death_overlay, objects::death_new_best).text().text = inLanguage(NewBestEng, NewBestRus);
}

void RunOverlays::update() {
    PauseChanged();  // the time scale may change without a word, too
    engine::Engine& e = engine();
    if (!dead) return;
    // The hero served the run's buttons; once it is gone, the overlays do, so that the run can
    // still be paused and left until the reload.
    if (e.pointerPressed()) pressRunButton(e, e.hitTest(e.screenToWorld(e.pointerPosition())));
    if (killer && death_ring->activeSelf()) death_ring->setPosition(killer->position() + ringOffset);
}

void RunOverlays::PauseChanged() {
    const bool paused = engine().timeScale() == 0;
    if (pause_overlay->activeSelf() != paused) pause_overlay->setActive(paused);
}

void RunOverlays::HeroDied(const engine::Ref& what) {
    dead = true;
    ringKiller(what);
    fillDeathOverlay();
}

const std::string& RunOverlays::inLanguage(const std::string& eng, const std::string& rus) const {
    return engine().systemLanguage() == languages::Russian ? rus : eng;
}

void RunOverlays::ringKiller(const engine::Ref& what) {
    const engine::Ref hero = engine().find(objects::hero);
    if (!what || !hero) return;
    killer = what;
    const engine::Vec3 k = killer->position(), h = hero->position();
    const float dx = h.x - k.x, dy = h.y - k.y;
    const engine::Vec3 centre = std::sqrt(dx * dx + dy * dy) <= kRingAroundCentre ? k : engine::Vec3{h.x, h.y, k.z};
    ringOffset = centre - k;
    death_ring->setPosition(centre);
    death_ring->setActive(true);
}

void RunOverlays::fillDeathOverlay() {
    engine::Engine& e = engine();
    engine::Store& store = e.store();
    const Gener& generator = e.find(objects::GENERATION)->get<Gener>();
    const int mode = store.getInt(keys::lvl_type);
    engine::SceneObject& overlay = *death_overlay;
    std::string& main = child(overlay, objects::death_main).text().text;
    std::string& below = child(overlay, objects::death_best).text().text;
    if (mode == modes::timer) {
        main = withNumber(inLanguage(SecondsEng, SecondsRus), ceilToInt(generator.timerLvl));
        below = withNumber(inLanguage(BestEng, BestRus), store.getInt(keys::timer));
    } else {
        const int percent = generator.levelPercent();  // below 0: its lasers came, the level's time is up
        main = engine::formatNumber(percent < 0 ? 100 : percent) + "%";
        below = mode == modes::hardmode ? withNumber(inLanguage(BestLevelEng, BestLevelRus), store.getInt(keys::hard))
                                        : withNumber(inLanguage(LevelEng, LevelRus), generator.level);
    }
    const std::int64_t coins = std::int64_t{store.getInt(keys::gold)} - goldAtStart;
    child(overlay, objects::death_coins).text().text =
        "+" + engine::formatNumber(static_cast<int>(std::clamp<std::int64_t>(coins, 0, INT32_MAX)));
    child(overlay, objects::death_new_best).setActive(recordOfMode(store) > recordAtStart);
    overlay.setActive(true);
}

}  // namespace run
