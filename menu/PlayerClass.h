#pragma once
// The player's long-term progress: the class display (its label, its progress and the shop
// cover it lifts) and the five achievement rows "1t" ... "5t", each filled once by its
// `OnAchiveForm`.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace menu {

// Class number 1..7 and the whole percent towards the next class for a class score.
struct PlayerClass {
    int number;
    int percent;
};
PlayerClass classOfScore(float summLevel);
// The class name in Russian (`russian`) or English.
const char* className(int number, bool russian);

// Writes the class of the score `summLevel` into `nameLabel` (in Russian or English) and the
// progress towards the next class into `progressLabel`; from class 5 on the shop's cover
// "_BlockHero" is moved away.
void showClass(engine::Engine& e, float summLevel, bool russian, const engine::Ref& progressLabel,
               const engine::Ref& nameLabel);

// An achievement row's counter against the next goal of its ladder.
struct AchievementLevel {
    int level;
    std::string progressText;  // the counter, " / ", the next goal (" sec." on the timer row)
};
// For a row name "1t" ... "5t" and its counter; false for any other name.
bool achievementOf(const std::string& row, int counter, AchievementLevel& out);
// The store key each row counts.
const char* achievementKey(const std::string& row);

class OnAchiveForm : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<OnAchiveForm>& c);
    void start() override;
    void FillText();

private:
    std::string n_main;       // our own object's name: which row
    engine::Ref t_progress;   // child label: counter and goal
    engine::Ref t_lvlachive;  // child label: the level reached
};

}  // namespace menu
