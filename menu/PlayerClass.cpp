/*
 * Turns stored counters and the class score into what the menu displays. classOfScore maps the
 * score to a class and a percentage, which showClass writes to the labels it is given, moving the
 * shop cover away for high scores. The achievement rows work from a table of goals: OnAchiveForm
 * takes its object's name as the row, reads that row's counter from the store and shows the level
 * and next goal that achievementOf derives.
 */
#include "menu/PlayerClass.h"

#include <array>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "menu/MenuMain.h"

namespace menu {

namespace {

constexpr int kClassSpan = 30;  // score points per class
constexpr int kTopClass = 7;
// Must stay in step with kClassSpan: class 5 begins just above 4 * 30, and both comparisons are
// strict, so a score of 120 is still class 4 and 121 is class 5.
constexpr float kCoverLiftedFrom = 120;  // the shop cover goes from class 5 on
constexpr float kCoverAway = 1000;

constexpr std::array<const char*, kTopClass> kRussianNames = {"новичок", "любитель", "продвинутьIй", "профессионал",
                                                              "эксперт", "король",   "бог"};
constexpr std::array<const char*, kTopClass> kEnglishNames = {"newbie", "amateur", "advanced", "professional",
                                                              "expert", "king",    "god"};

// The last goal is the exception to the raising rule: it stays on display once reached, so a
// ladder of ten goals has levels 0 to 9. Goals must ascend, because achievementOf stops at the
// first one not yet reached.
struct Ladder {
    const char* key;
    std::vector<int> goals;  // the goal shown at level L is goals[L]; reaching it raises L
    const char* unit;
};

// Ladder n - 1 is the ladder of achievement row n.
const std::vector<Ladder>& ladders() {
    // The position in this table ties a ladder to its row, so inserting or reordering entries
    // would give existing rows another counter.
    static const std::vector<Ladder> table = {
        {keys::Jumps, {500, 1000, 1700, 3000, 5000, 10000, 20000, 40000, 70000, 100000}, ""},
        {keys::Death, {20, 50, 100, 200, 400, 700, 1000, 1500, 2500, 5000}, ""},
        {keys::Dodge, {10, 30, 50, 100, 200, 350, 600, 800, 1200, 2000}, ""},
        {keys::WithoutDeath, {3, 5, 7, 9, 11, 13, 15, 19, 24, 30}, ""},
        {keys::timer, {60, 70, 75, 80, 85, 90, 95, 100}, " sec."},
    };
    return table;
}

// The result points into the static table and stays valid for the whole run. Null means the name
// is not an achievement row.
const Ladder* ladderOf(const std::string& row) {
    for (std::size_t i = 0; i < ladders().size(); ++i) {
        if (row == buttons::achievementRow(static_cast<int>(i) + 1)) return &ladders()[i];
    }
    return nullptr;
}

}  // namespace

// The percent is the whole quotient (s - lower bound) * 100 / 30. The score is always a
// whole number, so integer arithmetic gives it exactly; a floating-point quotient such as
// 0.7 * 100 would come out one lower.
PlayerClass classOfScore(float summLevel) {
    const int s = static_cast<int>(summLevel);
    int number = 1;
    // Bounds are exclusive: 60 is still class 2 and 61 is class 3. A score of 45 passes 30 but not
    // 60, so it is class 2 with (45 - 30) * 100 / 30 = 50 percent.
    for (int bound = kClassSpan; number < kTopClass && summLevel > static_cast<float>(bound); bound += kClassSpan)
        ++number;
    // The top class has no upper bound to measure against, so any score above 180 shows 100
    // percent.
    if (number == kTopClass) return {number, 100};
    // A score of exactly 30 shows 0 percent, where the formula below would give 100.
    if (number == 1 && summLevel == static_cast<float>(kClassSpan)) return {1, 0};
    const int lower = (number - 1) * kClassSpan;
    return {number, (s - lower) * 100 / kClassSpan};
}

const char* className(int number, bool russian) {
    const auto& names = russian ? kRussianNames : kEnglishNames;
    // Class numbers start at 1; at() throws for a number outside 1 to 7.
    return names.at(static_cast<std::size_t>(number - 1));
}

bool achievementOf(const std::string& row, int counter, AchievementLevel& out) {
    const Ladder* ladder = ladderOf(row);
    if (!ladder) return false;
    const std::size_t top = ladder->goals.size() - 1;
    // Counts the goals reached, stopping at the last index so that goals[level] stays in range.
    // With 1200 jumps the goals 500 and 1000 are reached, which gives level 2 and the goal 1700.
    // When the row is unknown, out is left untouched.
    std::size_t level = 0;
    while (level < top && counter >= ladder->goals[level]) ++level;
    out.level = static_cast<int>(level);
    out.progressText =
        engine::formatNumber(counter) + " / " + engine::formatNumber(ladder->goals[level]) + ladder->unit;
    return true;
}

const char* achievementKey(const std::string& row) {
    const Ladder* ladder = ladderOf(row);
    return ladder ? ladder->key : nullptr;
}

// --- The class display ------------------------------------------------------------------

void showClass(engine::Engine& e, float summLevel, bool russian, const engine::Ref& progressLabel,
               const engine::Ref& nameLabel) {
    const PlayerClass c = classOfScore(summLevel);
    // The cover is looked up only above the threshold, and nothing here brings it back down.
    if (summLevel > kCoverLiftedFrom) setWorldY(*e.find(objects::BlockHero), kCoverAway);
    progressLabel->text().text = engine::formatNumber(c.percent) + " / 100%";
    nameLabel->text().text = engine::formatNumber(c.number) + ". " + className(c.number, russian);
}

// --- OnAchiveForm ------------------------------------------------------------------------

void OnAchiveForm::describe(engine::ClassBuilder<OnAchiveForm>& c) {
    c.hidden("n_main", &OnAchiveForm::n_main)
        .hidden("t_progress", &OnAchiveForm::t_progress)
        .hidden("t_lvlachive", &OnAchiveForm::t_lvlachive);
}

void OnAchiveForm::start() {
    // The name must be stored and the labels found before FillText runs, since it uses all three.
    n_main = object().name();
    for (std::size_t i = 0; i < object().children().size(); ++i) {
        engine::SceneObject& child = *object().children()[i];
        if (child.name() == children::t_progress) t_progress = engine::Ref(child);
        if (child.name() == children::t_lvlachive) t_lvlachive = engine::Ref(child);
    }
    FillText();
}

void OnAchiveForm::FillText() {
    const char* key = achievementKey(n_main);
    // An object whose name is not an achievement row leaves its labels alone. Past this point the
    // row is known to have a ladder, so the result of achievementOf needs no test.
    if (!key) return;
    AchievementLevel a;
    achievementOf(n_main, engine().store().getInt(key), a);
    t_progress->text().text = a.progressText;
    t_lvlachive->text().text = engine::formatNumber(a.level);
}

}  // namespace menu
