#pragma once
// The level generator on "GENERATION": stacks the corridor one track element at a time,
// paces the run in levels from the level table, shows the level's progress, starts the laser
// sequence when a level's time is up and raises the level on "LevelUp".
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"

namespace run {

// One row of the level table: the draw range [drawFrom, drawTo), the hero speed it sends (if
// any) and the level's duration in seconds (if any).
struct LevelRow {
    int drawFrom = 0;
    int drawTo = 0;
    std::optional<float> speed;
    std::optional<float> duration;
};

// The row of `level` with the mode factor `c` applied; nothing for a level without a row.
// The timer mode's row sends `timerSpeed`.
std::optional<LevelRow> levelRow(int level, float c, float timerSpeed);

class Gener : public engine::Behaviour {
public:
    std::vector<engine::Template> Elements;
    engine::Ref LastElement;
    int level = 0;
    bool nokiller = false;
    engine::Template LaserGen;
    float timerLvl = 0;

    static void describe(engine::ClassBuilder<Gener>& c);
    void awake() override;
    void update() override;

    void Generate();
    void LevelUp();
    void ProgressPerc();
    // How far the level has come in percent, up to 100; below 0 while its laser sequence runs.
    int levelPercent() const;
    void GoldLevel();

    float levelDuration() const { return timerLvlmax; }
    float modeFactor() const { return speed_coef; }

private:
    // Applies the row of the current level: sends its speed, sets its duration, returns the draw.
    int applyLevelRow();
    // Turns a draw into an element index, alternating hazards with the filler element 0.
    int elementIndex(int draw);
    void placeElement(const engine::Template& element, bool mirrored);

    engine::Ref hero;
    engine::Ref lvl_progress;
    engine::Ref besttime_text;
    int lvl_wd = 0;
    int MaxEl = 0;
    int enem = 0;
    float timerLvlmax = 0;
    int types = 0;
    float speed_coef = 0;
    float speedTimerMode = 0;
};

}  // namespace run
