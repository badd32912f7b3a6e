#pragma once
// The leaderboard: fixed rows from the scene data and the player's own line. One behaviour
// serves both, registered as "Fake Score"; the name of its object says which it is: the
// player line "YOR_RANK_PLACE", or a row whose name is its row number ("01", "02", ...).
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace menu {

// The class's name in the scene data.
inline constexpr const char* kFakeScoreName = "Fake Score";

class FakeScore : public engine::Behaviour {
public:
    std::vector<std::string> Names;   // row k shows element k - 1
    std::vector<std::string> Scores;  // seconds, as text

    static void describe(engine::ClassBuilder<FakeScore>& c);
    void start() override;

private:
    void fillPlayerLine();
    void fillRow();
};

// The player's next place from the stored one: drawn anew from the timer record while the
// stored place is below 200, else moved on by 2 to 16. `draw(a, b)` is a random integer in
// [a, b).
template <class Draw>
int nextRankPlace(int stored, int timerRecord, Draw draw) {
    if (stored < 200) return draw(7932, 8723) - 97 * timerRecord;
    return stored + draw(2, 17);
}

}  // namespace menu
