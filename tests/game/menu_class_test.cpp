// The player's class display and the achievement rows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Keys.h"
#include "menu/PlayerClass.h"
#include "tests/support/menu_fixture.h"

using nlohmann::json;

namespace {

// Each class spans 30 points and a score on a multiple of 30 still belongs to the lower class, so
// 90 is class 3 and 91 is class 4. The percent is the share of the 30 points, cut to a whole
// number: 29 of 30 gives 96, and 81 is 21 points into class 3, which gives 70. The row for 30 pins
// 0 percent, while 60, 90 and 120 read 100. From 181 on the class stays 7 at 100 percent.
TEST(PlayerClass, ClassAndPercentAtTheBounds) {
    struct Case {
        float score;
        int number;
        int percent;
    };
    const std::vector<Case> cases = {
        {0, 1, 0},   {29, 1, 96},   {30, 1, 0},    {31, 2, 3},     {60, 2, 100}, {75, 3, 50},
        {81, 3, 70}, {90, 3, 100},  {91, 4, 3},    {120, 4, 100},  {121, 5, 3},  {150, 5, 100},
        {151, 6, 3}, {180, 6, 100}, {181, 7, 100}, {5000, 7, 100},
    };
    for (const Case& c : cases) {
        const menu::PlayerClass got = menu::classOfScore(c.score);
        EXPECT_EQ(got.number, c.number) << c.score;
        EXPECT_EQ(got.percent, c.percent) << c.score;
    }
}

// The level is the number of thresholds the counter has reached, and a threshold counts as soon as
// it is equalled: 499 on row "1t" is level 0, 500 is level 1. The text shows the counter against
// the next target. Past the end of a ladder the last target stays and the counter is not capped,
// as in "150000 / 100000".
TEST(PlayerClass, AchievementLaddersCountReachedThresholds) {
    struct Case {
        const char* row;
        int counter;
        int level;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"1t", 0, 0, "0 / 500"},
        {"1t", 499, 0, "499 / 500"},
        {"1t", 500, 1, "500 / 1000"},
        {"1t", 69999, 8, "69999 / 70000"},
        {"1t", 150000, 9, "150000 / 100000"},
        {"2t", 20, 1, "20 / 50"},
        {"2t", 5000, 9, "5000 / 5000"},
        {"3t", 9, 0, "9 / 10"},
        {"3t", 1200, 9, "1200 / 2000"},
        {"4t", 24, 9, "24 / 30"},
        {"4t", 23, 8, "23 / 24"},
        {"5t", 59, 0, "59 / 60 sec."},
        {"5t", 95, 7, "95 / 100 sec."},
        {"5t", 200, 7, "200 / 100 sec."},
        {"5t", 94, 6, "94 / 95 sec."},
    };
    for (const Case& c : cases) {
        menu::AchievementLevel got{};
        ASSERT_TRUE(menu::achievementOf(c.row, c.counter, got));
        EXPECT_EQ(got.level, c.level) << c.row << " " << c.counter;
        EXPECT_EQ(got.progressText, c.text) << c.row << " " << c.counter;
    }
    // A row name without a ladder is reported by the false result, so callers must check it before
    // using the level.
    menu::AchievementLevel none{};
    EXPECT_FALSE(menu::achievementOf("6t", 5, none));
}

class ClassDisplay : public testing::Test, public menu_testing::MenuWorld {};

// With the other counters at zero, the stored "lvl_e" alone makes the score, so 121 is one point
// into class 5 and shows 3 percent. A language other than Russian, here Ukrainian, gets the
// English names.
TEST_F(ClassDisplay, LabelsInBothLanguagesAndTheCoverFromClassFive) {
    struct Case {
        const char* language;
        int levels;  // stored as "lvl_e"; the class score equals it
        const char* className;
        const char* percent;
        bool coverAway;
    };
    const std::vector<Case> cases = {
        {"Russian", 75, "3. продвинутьIй", "50 / 100%", false},   {"English", 75, "3. advanced", "50 / 100%", false},
        {"Russian", 0, "1. новичок", "0 / 100%", false},          {"Ukrainian", 0, "1. newbie", "0 / 100%", false},
        {"Russian", 120, "4. профессионал", "100 / 100%", false}, {"English", 121, "5. expert", "3 / 100%", true},
        {"Russian", 181, "7. бог", "100 / 100%", true},
    };
    for (const Case& c : cases) {
        fresh();
        platform.language = c.language;
        buildMenu();
        // Stored after the menu is built but before its first frame, because the labels are filled
        // when that frame starts the behaviours.
        store->setInt(keys::lvl_e, c.levels);
        frames(1);
        EXPECT_EQ(text("t_class_name"), c.className) << c.language << " " << c.levels;
        EXPECT_EQ(text("t_nextlevel"), c.percent) << c.levels;
        EXPECT_EQ(pos("_BlockHero").y == 1000, c.coverAway) << c.levels;
        EXPECT_EQ(pos("_BlockHero").x, 0) << "only its height changes";
    }
}

TEST_F(ClassDisplay, AchievementRowsFillThemselvesOnceAtStart) {
    // The node's name picks the ladder, and the two labels are found as children by their names.
    auto row = [](const std::string& name) {
        return menu_testing::node(name, {{"behaviours", json::array({{{"class", "OnAchiveForm"}}})},
                                         {"children", json::array({menu_testing::labelNode("t_progress"),
                                                                   menu_testing::labelNode("t_lvlachive")})}});
    };
    buildMenu(json::array({row("4t"), row("5t"), row("9t")}));
    store->setInt(keys::WithoutDeath, 9);
    store->setInt(keys::timer, 75);
    // The first frame starts the rows: 9 has reached four thresholds of "4t" and the next is 11,
    // while 75 has reached three of "5t" and the next is 80.
    frames(1);
    auto childText = [&](const std::string& r, const char* child) { return obj(r).child(child)->text().text; };
    EXPECT_EQ(childText("4t", "t_progress"), "9 / 11");
    EXPECT_EQ(childText("4t", "t_lvlachive"), "4");
    EXPECT_EQ(childText("5t", "t_progress"), "75 / 80 sec.");
    EXPECT_EQ(childText("5t", "t_lvlachive"), "3");
    EXPECT_EQ(childText("9t", "t_progress"), "") << "a row of another name is left alone";
    store->setInt(keys::WithoutDeath, 30);
    frames(3);
    EXPECT_EQ(childText("4t", "t_progress"), "9 / 11") << "later changes show at the next visit";
}

}  // namespace
