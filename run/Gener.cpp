#include "run/Gener.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Counts.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "run/Control.h"
#include "run/RunUtil.h"

namespace run {

namespace {

constexpr int kTimerLevel = 500;
constexpr int kBonusLevel = 999;
constexpr float kTimerAcceleration = 0.088f;  // hero speed gained per second in the timer mode

// How a row of the level table sends the hero's speed and sets the level's duration.
enum class Speed : std::uint8_t { none, fixed, scaled, timerMode };

struct TableRow {
    int level;
    int drawFrom, drawTo;  // the draw range [drawFrom, drawTo)
    Speed speedKind;
    float speed;     // fixed or scaled by the mode factor c; the timer mode sends its own speed
    float duration;  // seconds
    bool durationScaled;
};

// The level table, in the order its rows are tested. The bonus level 999 and the timer
// mode's level 500 come first; level 1 sends no speed; levels 28 and 29 keep their speed
// unscaled.
constexpr Speed kNone = Speed::none, kFixed = Speed::fixed, kScaled = Speed::scaled, kTimer = Speed::timerMode;
// Draws go up to 19 and a draw of -1 stands for element 20, so Elements needs at least 21 entries.
// The more negative values a range holds, the more often the filler element 0 comes up.
constexpr TableRow kLevelTable[] = {
    {kBonusLevel, -1, 0, kFixed, 4.6f, 3, false},
    {kTimerLevel, 0, 16, kTimer, 0, 99999, false},
    {1, -13, 3, kNone, 0, 21, false},
    {2, -10, 4, kScaled, 4.6f, 22, true},
    {3, -8, 5, kScaled, 4.7f, 25, true},
    {4, -10, 6, kScaled, 4.8f, 27, true},
    {5, -12, 7, kScaled, 4.9f, 30, true},
    {6, -15, 9, kScaled, 4.9f, 30, true},
    {7, -13, 10, kScaled, 5.0f, 31, true},
    {8, -13, 12, kScaled, 5.2f, 32, true},
    {9, -13, 13, kScaled, 5.3f, 33, true},
    {10, -12, 14, kScaled, 5.4f, 34, true},
    {11, 1, 7, kScaled, 5.5f, 35, true},
    {12, 1, 8, kScaled, 6.9f, 35, true},
    {13, -9, 15, kScaled, 5.9f, 35, true},
    {14, -8, 15, kScaled, 6.1f, 36, true},
    {15, 10, 13, kScaled, 4.5f, 20, true},
    {16, 10, 15, kScaled, 5.0f, 22, true},
    {17, 15, 16, kScaled, 6.5f, 25, true},
    {18, -7, 15, kScaled, 6.0f, 38, true},
    {19, -6, 16, kScaled, 6.4f, 40, true},
    {20, -20, 16, kScaled, 7.7f, 35, true},
    {21, -15, 16, kScaled, 8.2f, 40, true},
    {22, -11, 16, kScaled, 8.3f, 45, true},
    {23, 10, 17, kScaled, 7.0f, 35, true},
    {24, -6, 17, kScaled, 8.2f, 45, true},
    {25, -4, 18, kScaled, 8.5f, 48, true},
    {26, -5, 19, kScaled, 8.5f, 50, true},
    {27, -5, 20, kScaled, 8.3f, 50, true},
    {28, -4, 20, kFixed, 8.3f, 50, true},
    {29, -2, 20, kFixed, 8.4f, 50, true},
    {30, 0, 20, kScaled, 8.5f, 60, true},
};

}  // namespace

// With c = 1.25, level 5 gives speed 4.9 * 1.25 = 6.125 and duration 30 * 1.25 = 37.5. With c =
// 1.5, level 28 keeps its speed of 8.3 but lasts 75 seconds. Levels such as 0 or 31 match no row
// and give nothing.
std::optional<LevelRow> levelRow(int level, float c, float timerSpeed) {
    const auto row = std::find_if(std::begin(kLevelTable), std::end(kLevelTable),
                                  [level](const TableRow& r) { return r.level == level; });
    if (row == std::end(kLevelTable)) return std::nullopt;
    LevelRow out{row->drawFrom, row->drawTo, std::nullopt, row->durationScaled ? row->duration * c : row->duration};
    switch (row->speedKind) {
        case Speed::none:
            break;
        case Speed::fixed:
            out.speed = row->speed;
            break;
        case Speed::scaled:
            out.speed = row->speed * c;
            break;
        case Speed::timerMode:
            out.speed = timerSpeed;
            break;
    }
    return out;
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
    hero = e.find(objects::hero);
    lvl_progress = e.find(objects::lvl_progress);
    besttime_text = e.find(objects::besttime_text);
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
    // Starts at 4 and reaches 4 + 60 * 0.088 = 9.28 after a minute. The hero gets the new value
    // only when the next element is generated.
    speedTimerMode += e.deltaTime() * kTimerAcceleration;
    if (hero) ProgressPerc();
    if (timerLvl > timerLvlmax) {
        e.spawn(LaserGen);
        // Keeps the test above false, so that only one laser sequence is spawned; LevelUp() sets
        // the clock back to 0. The progress label was brought to 100% just before and stays there,
        // as ProgressPerc() ignores negative values.
        timerLvl = -9999;
    }
}

void Gener::ProgressPerc() {
    if (types == modes::timer) {
        lvl_progress->text().text = engine::formatNumber(ceilToInt(timerLvl));
        besttime_text->text().text = engine::formatNumber(engine().store().getInt(keys::timer));
        return;
    }
    const int n = levelPercent();
    if (n < 0) return;
    lvl_progress->text().text = engine::formatNumber(n) + "%";
}

int Gener::levelPercent() const {
    // A level without a duration is over at once: it shows as done rather than dividing by 0.
    const int n = timerLvlmax > 0 ? ceilToInt(static_cast<double>(timerLvl) / timerLvlmax * 100) : 100;
    return n > 100 ? 100 : n;
}

int Gener::applyLevelRow() {
    const std::optional<LevelRow> row = levelRow(level, speed_coef, speedTimerMode);
    // Past level 30 the draw is 0, which always becomes the filler element, and speed and duration
    // stay as last set.
    if (!row) return 0;
    const int draw = engine().randomInt(row->drawFrom, row->drawTo);
    if (row->speed) engine().broadcast(*hero, messages::SetSpeed, *row->speed);
    if (row->duration) timerLvlmax = *row->duration;
    return draw;
}

// The field enem remembers that the last element was a hazard, so the next draw of 0 or more
// becomes filler: draws 3, 2, 2 give elements 3, 0, 2. A draw of -1 skips that test, so element 20
// can directly follow a hazard. Other negative draws give filler and clear the mark.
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
        // A rejected draw has already set enem, so the retry can only yield element 0 or 20.
        const int i = elementIndex(applyLevelRow());
        if (LastElement->compareTag(tags::NoMore) && Elements.at(static_cast<std::size_t>(i))->compareTag(tags::NoMore))
            continue;
        // With nokiller set the draw still takes place, so speed, duration and enem move on, but
        // the filler is placed.
        placeElement(nokiller ? Elements.at(0) : Elements.at(static_cast<std::size_t>(i)), mirrored);
        return;
    }
}

// Stacks one unit above the last element, so LastElement must be set before the first call.
// Mirroring flips the sign of the x scale.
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
    lvl_wd = keys::addSaturating(lvl_wd, 1);
    if (store.getInt(keys::WithoutDeath) < lvl_wd) store.setInt(keys::WithoutDeath, lvl_wd);
    timerLvl = 0;
    level = keys::addSaturating(level, 1);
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
    payCoins(e, keys::multiplySaturating(3, level), e.find(objects::TextGold));
    spawnWithOwnRotation(e, hero->get<Control>().GoldEff, hero->position());
    // The level's coin shrinks where the hero is: drawn under the hero (and the lasers, later
    // in the draw order still), it never hides them.
    const engine::Ref coin = flyCoinIcon(e, e.find(objects::GoldIco), hero->position());
    coin->sprite().order = hero->sprite().order - 1;
}

}  // namespace run
