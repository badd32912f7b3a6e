// The leaderboard rows and the player's place.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Keys.h"
#include "menu/Leaderboard.h"
#include "tests/support/menu_fixture.h"

using menu_testing::labelNode;
using menu_testing::node;
using nlohmann::json;

namespace {

// Checks how a leaderboard place is worked out and how the menu shows it. The first test calls
// menu::nextRankPlace with a fixed draw, so its results are exact. The fixture's tests build a
// menu from JSON, run one frame and read the labels; the draw is then out of their hands, so the
// player's place is read back from the store and checked against a range.
TEST(RankPlace, DrawnAnewBelowTwoHundredElseMovedOn) {
    struct Case {
        int stored;
        int timer;
        bool lowestDraw;
        int place;
    };
    const std::vector<Case> cases = {
        {0, 0, true, 7932},   {0, 0, false, 8722},    {199, 0, true, 7932}, {200, 0, true, 202},
        {200, 0, false, 216}, {8000, 90, true, 8002}, {172, 80, true, 172}, {172, 80, false, 962},
        {0, 82, true, -22},   {0, 87, false, 283},    {0, 88, false, 186},  {-5, 0, true, 7932},
    };
    for (const Case& c : cases) {
        // The upper bound b is exclusive, so b - 1 is the highest draw. With 172 stored and timer
        // 80 the ends are 7932 - 97 * 80 = 172 and 8722 - 7760 = 962; from 200 on the timer takes
        // nothing off, so 8000 with timer 90 gives 8002.
        auto draw = [&](int a, int b) { return c.lowestDraw ? a : b - 1; };
        EXPECT_EQ(menu::nextRankPlace(c.stored, c.timer, draw), c.place) << c.stored << " " << c.timer;
    }
}

class Leaderboard : public testing::Test, public menu_testing::MenuWorld {
protected:
    static json row(const std::string& name, json names, json scores) {
        return node(name,
                    {{"behaviours",
                      json::array({{{"class", "Fake Score"}, {"fields", {{"Names", names}, {"Scores", scores}}}}})},
                     {"children", json::array({labelNode("number"), labelNode("name"), labelNode("time")})}});
    }
    // Both rows carry the same three entries: row 03 shows the third, while row 07 lies past their
    // end.
    void board() {
        const json names = {"Ann", "Bob", "Cid"};
        const json scores = {"300", "200", "100"};
        buildMenu(json::array(
            {row("03", names, scores), row("07", names, scores),
             node("YOR_RANK_PLACE", {{"behaviours", json::array({{{"class", "Fake Score"}}})},
                                     {"children", json::array({labelNode("your_place"), labelNode("your_time")})}})}));
    }
    std::string childText(const std::string& r, const char* child) { return obj(r).child(child)->text().text; }
};

TEST_F(Leaderboard, RowsShowTheirNumberNameAndTime) {
    board();
    frames(1);
    EXPECT_EQ(childText("03", "number"), "03.");
    EXPECT_EQ(childText("03", "name"), "Cid");
    EXPECT_EQ(childText("03", "time"), "100 sec");
    // Row 7 has no entry in the lists: left as the scene gives it, not half filled.
    for (const char* child : {"number", "name", "time"}) EXPECT_EQ(childText("07", child), "") << child;
}

TEST_F(Leaderboard, PlayerLineStoresAndShowsThePlace) {
    struct Case {
        int stored;
        int timer;
        int low, high;  // the place lies in [low, high]
    };
    const std::vector<Case> cases = {
        {0, 0, 7932, 8722},
        {200, 12, 202, 216},
        {150, 30, 7932 - 2910, 8722 - 2910},
        {0, 100, 7932 - 9700, 8722 - 9700},  // a place below 1 is shown as 1
    };
    for (const Case& c : cases) {
        fresh();
        board();
        // Both values must be stored before the first frame, which works out the place and saves
        // it.
        store->setInt(keys::rank_pos, c.stored);
        store->setInt(keys::timer, c.timer);
        frames(1);
        const int place = key(keys::rank_pos);
        EXPECT_GE(place, c.low);
        EXPECT_LE(place, c.high);
        // The store keeps the raw place and only the label is clamped: timer 100 leaves a place
        // from -1768 to -978, shown as 1.
        EXPECT_EQ(text("your_place"), std::to_string(std::max(1, place)));
        EXPECT_EQ(text("your_time"), std::to_string(c.timer) + " sec");
    }
}

}  // namespace
