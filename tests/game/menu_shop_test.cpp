// The hero shop: buying, choosing and the buttons' set-up from the store, and a shop that
// follows what another tab of the page saved.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "menu/HeroShop.h"
#include "tests/support/menu_fixture.h"

using menu_testing::heroButton;
using nlohmann::json;

namespace {

// The tint of the chosen hero's button; the other hero buttons are white.
const engine::Color kGreen{0, 1, 0, 1};
const engine::Color kWhite{1, 1, 1, 1};

class HeroShop : public testing::Test, public menu_testing::MenuWorld {
protected:
    // Hero 1 has an empty price, hero 3 costs 250, and only the price of hero 2 varies, so that a
    // case can also give it text that is not a number.
    void shop(const std::string& priceOfTwo = "100") {
        buildMenu(json::array({heroButton(1, ""), heroButton(2, priceOfTwo), heroButton(3, "250")}));
    }
    // Finds the purchase effects by the template they were made from, so an object that merely has
    // the same name would not count. The pointers are borrowed from the engine and hold only while
    // those objects exist.
    std::vector<const engine::SceneObject*> spawnedBursts() {
        std::vector<const engine::SceneObject*> out;
        engine->forEachObject([&](engine::SceneObject& o) {
            if (o.templateName() == "Burst") out.push_back(&o);
        });
        return out;
    }
};

TEST_F(HeroShop, BuyingTakesThePriceOnlyWhenTheCoinsSuffice) {
    struct Case {
        int gold;
        std::string price;
        bool bought;
        int goldAfter;
    };
    // The first two rows sit on either side of the limit: 100 coins for a price of 100 buy the
    // hero and leave 0, while 99 buy nothing and stay 99.
    const std::vector<Case> cases = {
        {100, "100", true, 0},
        {99, "100", false, 99},
        {1000, "100", true, 900},
        {1000, "a lot", false, 1000},  // a price that does not parse ends the purchase
    };
    for (const Case& c : cases) {
        // A purchase is kept in the store under the hero's number, so without a new start the
        // first case would leave hero 2 owned for the next ones.
        fresh();
        shop(c.price);
        store->setInt(keys::gold, c.gold);
        frames(1);
        press("2");
        EXPECT_EQ(key(keys::gold), c.goldAfter) << c.price;
        EXPECT_EQ(key("2"), c.bought ? 1 : 0) << c.gold;
        EXPECT_EQ(text("t_gold"), engine::formatNumber(c.goldAfter)) << "the labels show the balance in the same press";
        EXPECT_EQ(spawnedBursts().size(), c.bought ? 1u : 0u);
        // This covers the refused purchase with 99 coins too: the price is logged whether or not
        // the coins suffice.
        if (c.price == "100") {
            EXPECT_THAT(platform.logLines, testing::Contains("100")) << "the price goes to the debug log";
        }
    }
}

// A hero the coins do not reach says on its button how many are missing, in the player's
// language; nothing is bought.
TEST_F(HeroShop, AHeroThePlayerCannotAffordSaysHowManyCoinsAreMissing) {
    for (const char* language : {"English", "Russian"}) {
        SCOPED_TRACE(language);
        fresh();
        platform.language = language;
        shop();
        store->setInt(keys::gold, 60);
        frames(1);
        press("3");
        std::vector<std::string> notes;
        engine->forEachObject([&](engine::SceneObject& o) {
            if (o.templateName() == "Coins") notes.push_back(o.text().text);
        });
        EXPECT_THAT(notes, testing::ElementsAre(std::string(language) == "Russian" ? "ещё 190" : "190 more"));
        EXPECT_EQ(key(keys::gold), 60);
        EXPECT_EQ(key("3"), 0);
    }
}

TEST_F(HeroShop, ABoughtButtonChangesOnTheNextFrameAndIsNotChosen) {
    shop();
    store->setInt(keys::gold, 150);
    frames(1);
    press("2");
    engine::SceneObject& two = obj("2");
    // Straight after the press the button still looks unsold, although the purchase is made and
    // its effect spawned. Tag and price label change one frame later, so code that reads the tag
    // in between still sees a hero for sale.
    EXPECT_EQ(two.tag(), tags::HeroBuy);
    EXPECT_TRUE(two.child("text_price"));
    const auto bursts = spawnedBursts();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0]->position(), two.position());
    EXPECT_NEAR(bursts[0]->localEulerAngles().z, 30, 1e-3) << "the template's own rotation";

    frames(1);
    EXPECT_EQ(two.tag(), tags::HeroSelect);
    EXPECT_FALSE(two.child("text_price"));
    EXPECT_FALSE(two.child("price_hero"));
    // Buying does not choose: hero 1 stays current and green until the new hero's button is
    // pressed again.
    EXPECT_EQ(key(keys::CurrentHero), 1);
    EXPECT_EQ(two.sprite().color, kWhite);
    EXPECT_EQ(obj("1").sprite().color, kGreen);
}

TEST_F(HeroShop, ChoosingAnOwnedHeroMovesTheGreenTint) {
    shop();
    // Ownership is stored before the first frame because the button's set-up reads it when the
    // menu starts.
    store->setInt("2", 1);
    frames(1);
    press("2");
    EXPECT_EQ(key(keys::CurrentHero), 2);
    EXPECT_EQ(obj("2").sprite().color, kGreen);
    EXPECT_EQ(obj("1").sprite().color, kWhite);

    press("2");  // the current hero's own button: white, then green again
    EXPECT_EQ(key(keys::CurrentHero), 2);
    EXPECT_EQ(obj("2").sprite().color, kGreen);

    press("3");  // for sale and too dear: nothing changes
    EXPECT_EQ(key(keys::CurrentHero), 2);
    EXPECT_EQ(obj("3").sprite().color, kWhite);
}

TEST_F(HeroShop, SetUpFollowsTheStoreAtEveryMenuStart) {
    struct Case {
        int storedTwo;
        int current;
        const char* tag;
        bool priceShown;
        bool green;
    };
    // Owning and being current are varied separately: an owned hero loses its price in both of the
    // first two rows, but turns green only when the current hero is 2.
    const std::vector<Case> cases = {
        {1, 1, tags::HeroSelect, false, false},
        {1, 2, tags::HeroSelect, false, true},
        {0, 1, tags::HeroBuy, true, false},
        {2, 1, tags::HeroBuy, true, false},  // only 1 means owned
    };
    for (const Case& c : cases) {
        fresh();
        shop();
        store->setInt("2", c.storedTwo);
        store->setInt(keys::CurrentHero, c.current);
        frames(2);
        engine::SceneObject& two = obj("2");
        EXPECT_EQ(two.tag(), c.tag) << c.storedTwo;
        EXPECT_EQ(static_cast<bool>(two.child("text_price")), c.priceShown) << c.storedTwo;
        EXPECT_EQ(two.sprite().color == kGreen, c.green);
        EXPECT_EQ(two.find<menu::OnButtonHeroSelect>(), nullptr) << "the set-up acts once";
    }
}

// The store of a tab whose other tab saves too: what the other tab saved (or a purchase of this
// tab undone for it) arrives with takeIn, as the browser's store takes it in at a frame's start.
class SharedStore final : public engine::Store {
public:
    void takeIn(const std::function<void(engine::Store&)>& change) {
        change(*own_);
        ++changes_;
    }
    std::int32_t getInt(std::string_view key) override { return own_->getInt(key); }
    void setInt(std::string_view key, std::int32_t value) override { own_->setInt(key, value); }
    std::string getText(std::string_view key) override { return own_->getText(key); }
    void setText(std::string_view key, std::string_view value) override { own_->setText(key, value); }
    std::vector<std::pair<std::string, Value>> entries() override { return own_->entries(); }
    bool isMemory() const override { return false; }
    void setNotices(Notices) override {}
    std::uint64_t outsideChanges() const override { return changes_; }

private:
    std::unique_ptr<engine::Store> own_ = engine::makeMemoryStore();
    std::uint64_t changes_ = 0;
};

class TwoTabsShop : public HeroShop {
protected:
    void SetUp() override {
        auto shared = std::make_unique<SharedStore>();
        tab = shared.get();
        store = std::move(shared);
        shop();
        store->setInt(keys::gold, 1000);
        frames(2);
    }
    std::vector<std::string> notes() {
        std::vector<std::string> out;
        engine->forEachObject([&](engine::SceneObject& o) {
            if (o.templateName() == "Coins") out.push_back(o.text().text);
        });
        return out;
    }
    SharedStore* tab = nullptr;
};

// The other tab bought hero 2: the coins shown follow at once, the button on the next frame,
// and a press on the button before it has changed takes no coins.
TEST_F(TwoTabsShop, AHeroBoughtInTheOtherTabIsNeverPaidForAgain) {
    tab->takeIn([](engine::Store& s) {
        s.setInt(keys::gold, 900);
        s.setInt("2", 1);
    });
    press("2");  // its button still says "for sale"
    EXPECT_EQ(key(keys::gold), 900);
    EXPECT_TRUE(spawnedBursts().empty());
    frames(1);
    EXPECT_EQ(text("t_gold"), "900");
    EXPECT_EQ(text("t_gold2"), "900");
    frames(1);
    EXPECT_EQ(obj("2").tag(), tags::HeroSelect);
    EXPECT_FALSE(obj("2").child("text_price"));
    press("2");  // now a hero to choose
    EXPECT_EQ(key(keys::CurrentHero), 2);
    EXPECT_EQ(key(keys::gold), 900);
}

// This tab bought hero 3 and flies it; the other tab's purchase at the same moment left too few
// coins for it, so the store undid it: hero 3 is for sale again with its price and says how many
// coins are missing, and the current hero is hero 1 again.
TEST_F(TwoTabsShop, APurchaseUndoneForTheOtherTabsIsForSaleAgain) {
    press("3");
    frames(1);
    press("3");
    ASSERT_EQ(key(keys::CurrentHero), 3);
    ASSERT_FALSE(obj("3").child("text_price"));
    tab->takeIn([](engine::Store& s) {
        s.setInt(keys::gold, 200);
        s.setInt("3", 0);
    });
    frames(1);
    engine::SceneObject& three = obj("3");
    EXPECT_EQ(three.tag(), tags::HeroBuy);
    ASSERT_TRUE(three.child("text_price"));
    EXPECT_EQ(three.child("text_price")->text().text, "250");
    EXPECT_EQ(three.child("text_price")->localPosition(), (engine::Vec3{-0.25f, -0.75f, 0})) << "where the data has it";
    EXPECT_TRUE(three.child("price_hero"));
    EXPECT_THAT(notes(), testing::ElementsAre("50 more"));
    EXPECT_EQ(text("t_gold"), "200");
    EXPECT_EQ(key(keys::CurrentHero), 1);
    EXPECT_EQ(obj("1").sprite().color, kGreen);
    EXPECT_EQ(three.sprite().color, kWhite);

    tab->takeIn([](engine::Store& s) { s.setInt(keys::gold, 300); });
    frames(1);
    press("3");  // bought again, once, at its price
    EXPECT_EQ(key(keys::gold), 50);
    EXPECT_EQ(key("3"), 1);
}

// The other tab chose hero 2: the green tint moves with it.
TEST_F(TwoTabsShop, TheOtherTabsChoiceMovesTheGreenTint) {
    tab->takeIn([](engine::Store& s) {
        s.setInt("2", 1);
        s.setInt(keys::CurrentHero, 2);
    });
    frames(1);
    EXPECT_EQ(obj("2").sprite().color, kGreen);
    EXPECT_EQ(obj("1").sprite().color, kWhite);
}

TEST_F(HeroShop, TheCoverKeepsCoveredHeroesFromThePointer) {
    // Hero 3 sits under "_BlockHero", whose sprite is drawn above it.
    json covered = heroButton(3, "250", {{"position", {0, -1}}});
    buildMenu(json::array({heroButton(1, ""), covered}));
    // Raises the cover's sprite above hero 3, so the cover is the one a pointer at that spot meets
    // first.
    obj("_BlockHero").sprite().order = 20;
    store->setInt(keys::gold, 1000);
    frames(1);
    // The press is given as a screen point, not as an object, so what is drawn on top decides who
    // receives it. The coins would cover the price of 250, so a lack of money cannot be what keeps
    // hero 3 from reacting.
    engine->queuePress(engine->worldToScreen(pos("3")));
    frames(1);
    EXPECT_NE(obj("_BlockHero").find<menu::ButtonClick>(), nullptr);
    EXPECT_EQ(obj("3").find<menu::ButtonClick>(), nullptr);
}

}  // namespace
