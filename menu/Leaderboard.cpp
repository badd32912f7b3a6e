#include "menu/Leaderboard.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace menu {

void FakeScore::describe(engine::ClassBuilder<FakeScore>& c) {
    c.field("Names", &FakeScore::Names).field("Scores", &FakeScore::Scores);
}

void FakeScore::start() {
    if (object().name() == buttons::YOR_RANK_PLACE) {
        fillPlayerLine();
    } else {
        fillRow();
    }
}

void FakeScore::fillPlayerLine() {
    engine::Engine& e = engine();
    engine::Store& store = e.store();
    const int place = nextRankPlace(store.getInt(keys::rank_pos), store.getInt(keys::timer),
                                    [&e](int a, int b) { return e.randomInt(a, b); });
    store.setInt(keys::rank_pos, place);
    // A record of 82 s and more works out to a place of 0 or below: the board shows 1st, the
    // store keeps the value as it was worked out.
    e.find(objects::your_place)->text().text = engine::formatNumber(std::max(1, store.getInt(keys::rank_pos)));
    e.find(objects::your_time)->text().text = engine::formatNumber(store.getInt(keys::timer)) + " sec";
}

// A row whose number has no entry in both lists is left untouched rather than half filled.
void FakeScore::fillRow() {
    const std::string& own = object().name();
    const std::size_t k = static_cast<std::size_t>(engine::parseInt(own));
    const std::string& name = Names.at(k - 1);
    const std::string& score = Scores.at(k - 1);
    for (std::size_t i = 0; i < object().children().size(); ++i) {
        engine::SceneObject& child = *object().children()[i];
        if (child.name() == children::number) child.text().text = own + ".";
        if (child.name() == children::name) child.text().text = name;
        if (child.name() == children::time) child.text().text = score + " sec";
    }
}

}  // namespace menu
