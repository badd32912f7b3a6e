// The daily gift and the video reward, and the day key they share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Keys.h"
#include "menu/Gifts.h"
#include "tests/support/menu_fixture.h"

using menu_testing::AdsProbe;

namespace {

// The key has two digits with a leading zero and ignores month, year and time. The last second of
// 31 January gives "31" and the next one "01"; 5 December and 5 January both give "05".
TEST(DayKey, IsTheTwoDigitDayOfTheMonth) {
    struct Case {
        engine::DateTime at;
        const char* key;
    };
    const std::vector<Case> cases = {
        {{2026, 1, 31, 23, 59, 59}, "31"}, {{2026, 2, 1, 0, 0, 0}, "01"},   {{2024, 2, 29, 12, 0, 0}, "29"},
        {{2026, 3, 7, 14, 5, 9}, "07"},    {{2026, 12, 5, 10, 0, 0}, "05"}, {{2027, 1, 5, 10, 0, 0}, "05"},
        {{999, 10, 18, 1, 2, 3}, "18"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu::dayKey(c.at), c.key) << c.at.year << "-" << c.at.month << "-" << c.at.day;
}

class Gifts : public testing::Test, public menu_testing::MenuWorld {
protected:
    float localX(const char* name) { return obj(name).localPosition().x; }
    // Finds the floating texts by the template they were made from. The pointers belong to the
    // engine, so the tests collect them afresh after each press.
    std::vector<engine::SceneObject*> coinTexts() {
        std::vector<engine::SceneObject*> out;
        engine->forEachObject([&](engine::SceneObject& o) {
            if (o.templateName() == "Coins") out.push_back(&o);
        });
        return out;
    }
};

TEST_F(Gifts, MenuStartPlacesTheButtonsByTheDayKey) {
    struct Case {
        engine::DateTime today;
        std::string gift;
        std::string reward;
        float giftX;
        float videoX;  // 2 is the scene's own placement
    };
    // Keys are compared as text: a stored "5" does not match "05", so both buttons stay in place.
    // A match moves a button to x 999, out of view.
    const std::vector<Case> cases = {
        {{2026, 3, 5, 10, 0, 0}, "", "", 0, 2},
        {{2026, 3, 5, 10, 0, 0}, "05", "", 999, 2},
        {{2026, 3, 6, 0, 0, 1}, "05", "05", 0, 2},
        {{2026, 4, 5, 10, 0, 0}, "05", "05", 999, 999},  // same day of another month
        {{2026, 3, 5, 10, 0, 0}, "5", "5", 0, 2},
    };
    for (const Case& c : cases) {
        fresh();
        platform.start = c.today;
        buildMenu();
        // The keys are written after the scene is built but before its first frame, the one that
        // places the buttons.
        store->setText(keys::Gift, c.gift);
        store->setText(keys::RewardBonus, c.reward);
        frames(1);
        EXPECT_EQ(localX("daily_bonus"), c.giftX) << c.today.month << "-" << c.today.day << " gift " << c.gift;
        EXPECT_EQ(localX("get_coin"), c.videoX) << c.today.month << "-" << c.today.day << " reward " << c.reward;
    }
}

TEST_F(Gifts, ClaimingPaysFiftyOnceAndHidesTheButton) {
    platform.start = {2026, 5, 18, 9, 30, 0};
    buildMenu();
    store->setInt(keys::gold, 7);
    frames(1);
    // Taken before the press, because claiming moves the button to x 999 while the coin text must
    // appear where the button was.
    const engine::Vec3 at = pos("daily_bonus");
    press("daily_bonus");
    EXPECT_EQ(key(keys::gold), 57);
    EXPECT_EQ(text("t_gold"), "57");
    EXPECT_EQ(text("t_gold2"), "57");
    EXPECT_EQ(store->getText(keys::Gift), "18");
    EXPECT_EQ(localX("daily_bonus"), 999);
    EXPECT_EQ(controller().pendingAction(), "daily_bonus");
    auto coins = coinTexts();
    ASSERT_EQ(coins.size(), 1u);
    EXPECT_EQ(coins[0]->text().text, "50");
    EXPECT_EQ(coins[0]->position(), at);

    // A second delivery of the same touch (two touches before the feedback ended).
    press("daily_bonus");
    EXPECT_EQ(key(keys::gold), 57);
    EXPECT_EQ(coinTexts().size(), 1u);
}

TEST_F(Gifts, EveryVideoTouchAsksTheAdChannelAndSpendsTheDay) {
    platform.start = {2026, 5, 9, 9, 30, 0};
    buildMenu();
    store->setInt(keys::gold, 7);
    frames(1);
    const float placed = localX("get_coin");
    // Unlike the gift, this button stays after use, so two presses make two requests. The day is
    // stored at once, and it is the next menu start that hides the button.
    press("get_coin");
    press("get_coin");
    EXPECT_EQ(obj("ADS").get<AdsProbe>().videos, 2);
    EXPECT_EQ(store->getText(keys::RewardBonus), "09");
    EXPECT_EQ(key(keys::gold), 7) << "the ad channel pays, not the button";
    EXPECT_EQ(localX("get_coin"), placed) << "usable for the rest of this visit";
    EXPECT_EQ(controller().pendingAction(), "get_coin");
}

}  // namespace
