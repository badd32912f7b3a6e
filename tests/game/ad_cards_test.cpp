// The simulated ads as the window and the browser draw them: the banner strip (in the band below
// the game on a phone that leaves one), and the full-screen card whose close control is where
// taps close it.
#include <gtest/gtest.h>

#include "ads/simulated/AdCards.h"
#include "ads/simulated/SimulatedAdNetwork.h"
#include "engine/draw/DrawList.h"
#include "tests/support/EngineFixture.h"

namespace {

using nlohmann::json;

bool hasLabel(const engine::DrawList& list, const std::string& text) {
    for (const auto& l : list.labels()) {
        if (l.text == text) return true;
    }
    return false;
}

// An empty scene, and the simulated network with a banner up and an interstitial loaded.
struct AdCardsTest : testing::Test {
    testing_support::EngineFixture f;
    ads::SimulatedAdNetwork net{{.loadDelay = 0, .autoClose = false, .ownThread = false, .pacing = ads::kPlainPacing}};
    std::shared_ptr<ads::BannerView> banner;
    std::shared_ptr<ads::InterstitialAd> inter;

    void SetUp() override {
        f.build([](engine::Registry&) {},
                {{"s", {{"objects", json::array({{{"name", "cam"}, {"camera", {{"size", 5}}}}})}}}});
        f.engine->loadScene(0);
        f.frames(1);
        net.initialize("app");
        banner = net.createBanner("banner", ads::kStandardBanner, ads::AdPosition::Bottom);
        banner->loadAd({});
        inter = net.createInterstitial("inter");
        inter->loadAd({});
        net.advanceTo(0);
    }
};

TEST_F(AdCardsTest, BannerThenCardWithItsCloseControlOverTheScene) {
    engine::DrawList list;
    list.build(*f.engine, 900, 1600);  // twice the screen
    ads::addAdCards(list, net, {450, 800});
    ASSERT_EQ(list.sceneFills(), 0u);
    ASSERT_EQ(list.fills().size(), 2u) << "the banner's rim and face";
    const engine::Vec2 corner = list.points()[list.fills()[0].first];
    EXPECT_FLOAT_EQ(corner.x, (450 - 320) / 2 * 2.0f);
    EXPECT_FLOAT_EQ(corner.y, (800 - 50) * 2.0f);
    EXPECT_TRUE(hasLabel(list, "Test ad \u00b7 banner"));
    EXPECT_FALSE(hasLabel(list, "Test ad"));

    inter->show();
    net.advanceTo(1);
    list.build(*f.engine, 900, 1600);
    ads::addAdCards(list, net, {450, 800});
    EXPECT_TRUE(hasLabel(list, "Test ad"));
    EXPECT_TRUE(hasLabel(list, "\u00d7"));
    const ads::AdCloseControl close = ads::adCloseControl();
    bool closeDrawn = false;
    for (const auto& fill : list.fills()) {
        const engine::Vec2 a = list.points()[fill.first], b = list.points()[fill.first + 2];
        closeDrawn = closeDrawn || (close.contains({a.x / 2 + 1, a.y / 2 + 1}) &&
                                    close.contains({b.x / 2 - 1, b.y / 2 - 1}) && b.x - a.x == close.half * 4);
    }
    EXPECT_TRUE(closeDrawn) << "the control is drawn where it takes taps";
    EXPECT_FALSE(close.contains({225, 400})) << "the card's middle is not the control";
}

TEST_F(AdCardsTest, OnAPhoneTheBannerSitsInTheBandBelowTheGameAboveTheHomeIndicatorAndTheVeilCoversAll) {
    struct Case {
        const char* what;
        float height, homeIndicator;
        float bannerTop;  // screen pixels
    };
    // 450 wide: the game is 800 tall at scale 1, centred in the safe height; the banner's top in
    // screen pixels (0 at the game's top).
    const Case cases[] = {
        {"a band of 100 below the game: the banner at the bottom of the screen", 1000, 0, 1000 - 100 - 50},
        {"the home indicator's 30 kept clear (the game centred in the 1030 above it)", 1060, 30, 1030 - 115 - 50},
        {"a band of 20: the banner reaches over the game's bottom", 840, 0, 840 - 20 - 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::DrawList list;
        list.build(*f.engine, 450, c.height, {true, {0, 0, c.homeIndicator, 0}});
        ads::addAdCards(list, net, {450, 800});
        ASSERT_EQ(list.fills().size() - list.sceneFills(), 2u);
        const engine::Vec2 corner = list.points()[list.fills()[list.sceneFills()].first];
        const float bandAbove = list.area().y;
        EXPECT_FLOAT_EQ(corner.y - bandAbove, c.bannerTop);
    }
    // The band the banner asks for (ScreenOverlay::roomBelow) moves the game up where the band
    // is too small, so the banner covers none of it: a 360 x 640 phone at a pixel ratio of 2.
    for (const engine::Insets safe : {engine::Insets{}, engine::Insets{48, 0, 0, 0}}) {
        engine::DrawList list;
        list.build(*f.engine, 720, 1280, {true, safe, 50});
        ads::addAdCards(list, net, {450, 800});
        const engine::Vec2 corner = list.points()[list.fills()[list.sceneFills()].first];
        EXPECT_GE(corner.y + 0.5f, list.area().y + list.area().h) << "the banner starts below the game";
        EXPECT_NEAR(corner.y + 50 * list.letterbox().scale, 1280, 0.5f) << "at the screen's bottom";
    }
    // A full-screen ad's veil covers the bands too.
    inter->show();
    net.advanceTo(1);
    engine::DrawList list;
    list.build(*f.engine, 450, 1000, {true, {}});
    ads::addAdCards(list, net, {450, 800});
    bool veilOverAll = false;
    for (std::size_t k = list.sceneFills(); k < list.fills().size(); ++k) {
        const engine::Vec2 a = list.points()[list.fills()[k].first], b = list.points()[list.fills()[k].first + 2];
        veilOverAll = veilOverAll || (a.x == 0 && a.y == 0 && b.x == 450 && b.y == 1000);
    }
    EXPECT_TRUE(veilOverAll);
}

}  // namespace
