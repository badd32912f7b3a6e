#include "run/Gener.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "run/Control.h"
#include "run/RunUtil.h"

namespace run {

namespace {

constexpr int kTimerLevel = 500;
constexpr int kBonusLevel = 999;
constexpr float kTimerAcceleration = 0.088f;  // hero speed gained per second in the timer mode

// A scaled row of the table: speed s x c, duration d x c.
LevelRow scaled(int from, int to, float s, float d, float c) { return {from, to, s * c, d * c}; }

}  // namespace

std::optional<LevelRow> levelRow(int level, float c, float timerSpeed) {
    switch (level) {
        case kBonusLevel:
            return LevelRow{-1, 0, 4.6f, 3.0f};
        case kTimerLevel:
            return LevelRow{0, 16, timerSpeed, 99999.0f};
        case 1:
            return LevelRow{-13, 3, std::nullopt, 21.0f};
        case 2:
            return scaled(-10, 4, 4.6f, 22, c);
        case 3:
            return scaled(-8, 5, 4.7f, 25, c);
        case 4:
            return scaled(-10, 6, 4.8f, 27, c);
        case 5:
            return scaled(-12, 7, 4.9f, 30, c);
        case 6:
            return scaled(-15, 9, 4.9f, 30, c);
        case 7:
            return scaled(-13, 10, 5.0f, 31, c);
        case 8:
            return scaled(-13, 12, 5.2f, 32, c);
        case 9:
            return scaled(-13, 13, 5.3f, 33, c);
        case 10:
            return scaled(-12, 14, 5.4f, 34, c);
        case 11:
            return scaled(1, 7, 5.5f, 35, c);
        case 12:
            return scaled(1, 8, 6.9f, 35, c);
        case 13:
            return scaled(-9, 15, 5.9f, 35, c);
        case 14:
            return scaled(-8, 15, 6.1f, 36, c);
        case 15:
            return scaled(10, 13, 4.5f, 20, c);
        case 16:
            return scaled(10, 15, 5.0f, 22, c);
        case 17:
            return scaled(15, 16, 6.5f, 25, c);
        case 18:
            return scaled(-7, 15, 6.0f, 38, c);
        case 19:
            return scaled(-6, 16, 6.4f, 40, c);
        case 20:
            return scaled(-20, 16, 7.7f, 35, c);
        case 21:
            return scaled(-15, 16, 8.2f, 40, c);
        case 22:
            return scaled(-11, 16, 8.3f, 45, c);
        case 23:
            return scaled(10, 17, 7.0f, 35, c);
        case 24:
            return scaled(-6, 17, 8.2f, 45, c);
        case 25:
            return scaled(-4, 18, 8.5f, 48, c);
        case 26:
            return scaled(-5, 19, 8.5f, 50, c);
        case 27:
            return scaled(-5, 20, 8.3f, 50, c);
        case 28:
            return LevelRow{-4, 20, 8.3f, 50 * c};  // speed not scaled
        case 29:
            return LevelRow{-2, 20, 8.4f, 50 * c};  // speed not scaled
        case 30:
            return scaled(0, 20, 8.5f, 60, c);
        default:
            return std::nullopt;
    }
}

void Gener::describe(engine::ClassBuilder<Gener>& c) {
    c.field("Elements", &Gener::Elements)
        .field("LastElement", &Gener::LastElement)
        .field("level", &Gener::level)
        .field("nokiller", &Gener::nokiller)
        .spawnedField("LaserGen", &Gener::LaserGen)
        .field("timerLvl", &Gener::timerLvl)
        .hidden("hero", &Gener::hero)
        .hidden("lvl_progress", &Gener::lvl_progress)
        .hidden("besttime_text", &Gener::besttime_text)
        .hidden("lvl_wd", &Gener::lvl_wd)
        .hidden("MaxEl", &Gener::MaxEl)
        .hidden("enem", &Gener::enem)
        .hidden("timerLvlmax", &Gener::timerLvlmax)
        .hidden("types", &Gener::types)
        .hidden("speed_coef", &Gener::speed_coef)
        .hidden("speedTimerMode", &Gener::speedTimerMode)
        .handler(messages::Generate, &Gener::Generate)
        .handler(messages::LevelUp, &Gener::LevelUp);
}

void Gener::awake() {
    engine::Engine& e = engine();
    hero = e.find("hero");
    lvl_progress = e.find("lvl_progress");
    besttime_text = e.find("besttime_text");
    speedTimerMode = 4;
    types = e.store().getInt(keys::lvl_type);
    if (types == modes::hard) speed_coef = 1.5f;
    if (types == modes::medium) speed_coef = 1.25f;
    if (types == modes::easy) speed_coef = 1;
    // The hard mode climbs the easy table: without a factor its levels would stand still.
    if (types == modes::hardmode) speed_coef = 1;
    MaxEl = static_cast<int>(Elements.size());
    level = e.store().getInt(keys::lvl_cur);
    if (level == 0) level = 1;
    timerLvlmax = 20;
    e.broadcast(*e.mainCameraObject(), messages::UpdateColor, level);
}

void Gener::update() {
    engine::Engine& e = engine();
    timerLvl += e.deltaTime();
    speedTimerMode += e.deltaTime() * kTimerAcceleration;
    if (hero) ProgressPerc();
    if (timerLvl > timerLvlmax) {
        e.spawn(LaserGen);
        timerLvl = -9999;
    }
}

void Gener::ProgressPerc() {
    if (types == modes::timer) {
        lvl_progress->text().text = engine::formatNumber(ceilToInt(timerLvl));
        besttime_text->text().text = engine::formatNumber(engine().store().getInt(keys::timer));
        return;
    }
    // A level without a duration is over at once: it shows as done rather than dividing by 0.
    int n = timerLvlmax > 0 ? ceilToInt(static_cast<double>(timerLvl) / timerLvlmax * 100) : 100;
    if (n > 100) n = 100;
    if (n < 0) return;
    lvl_progress->text().text = engine::formatNumber(n) + "%";
}

int Gener::applyLevelRow() {
    const std::optional<LevelRow> row = levelRow(level, speed_coef, speedTimerMode);
    if (!row) return 0;
    const int draw = engine().randomInt(row->drawFrom, row->drawTo);
    if (row->speed) engine().broadcast(*hero, messages::SetSpeed, *row->speed);
    if (row->duration) timerLvlmax = *row->duration;
    return draw;
}

int Gener::elementIndex(int draw) {
    if (draw < 0) {
        enem = 0;
        if (draw == -1) {
            enem = 1;
            return 20;
        }
        return 0;
    }
    if (enem == 1) {
        enem = 0;
        return 0;
    }
    if (draw == 0) return 0;
    enem = 1;
    return draw;
}

void Gener::Generate() {
    // Two "NoMore" elements never follow each other: such a draw is made again. Elements 0
    // and 20 never carry the tag (the scene check sees to it), so one retry is the most.
    for (;;) {
        const bool mirrored = engine().randomInt(0, 2) == 1;
        const int i = elementIndex(applyLevelRow());
        if (LastElement->compareTag(tags::NoMore) && Elements.at(static_cast<std::size_t>(i))->compareTag(tags::NoMore))
            continue;
        placeElement(nokiller ? Elements.at(0) : Elements.at(static_cast<std::size_t>(i)), mirrored);
        return;
    }
}

void Gener::placeElement(const engine::Template& element, bool mirrored) {
    const float y = LastElement->position().y;
    engine::Ref placed = engine().spawn(element, {0, y + 1, 0}, element->rotation());
    if (mirrored) {
        const engine::Vec3 s = placed->localScale();
        placed->setLocalScale({-s.x, s.y, s.z});
    }
    LastElement = placed;
}

void Gener::LevelUp() {
    engine::Store& store = engine().store();
    engine::StoreTransaction levelUp(store);  // the level, its record and its pay go together
    lvl_wd += 1;
    if (store.getInt(keys::WithoutDeath) < lvl_wd) store.setInt(keys::WithoutDeath, lvl_wd);
    timerLvl = 0;
    level += 1;
    if (store.getInt(keys::lvl_type) == modes::easy) {
        store.setInt(keys::lvl_e, level);
        store.setInt(keys::lvl_cur, level);
        GoldLevel();
    }
    if (store.getInt(keys::lvl_type) == modes::medium) {
        store.setInt(keys::lvl_m, level);
        store.setInt(keys::lvl_cur, level);
        GoldLevel();
    }
    if (store.getInt(keys::lvl_type) == modes::hard) {
        store.setInt(keys::lvl_h, level);
        store.setInt(keys::lvl_cur, level);
        GoldLevel();
    }
}

void Gener::GoldLevel() {
    engine::Engine& e = engine();
    e.store().setInt(keys::gold, e.store().getInt(keys::gold) + 3 * level);
    engine::Ref icon = e.find("GoldIco");
    engine::Ref label = e.find("TextGold");
    label->text().text = engine::formatNumber(e.store().getInt(keys::gold));
    spawnWithOwnRotation(e, hero->get<Control>().GoldEff, hero->position());
    engine::Ref copy = e.spawn(icon, hero->position(), icon->rotation());
    copy->setParent(icon.get(), true);
    copy->setLocalScale({2, 2, 2});
    e.attach<ScaleWidthToMin>(*copy);
}

}  // namespace run
