// The simulated ads as the window and the browser draw them: the banner strip, and the full-screen
// card whose close control is where taps close it.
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

TEST(AdCards, BannerThenCardWithItsCloseControlOverTheScene) {
    testing_support::EngineFixture f;
    f.build([](engine::Registry&) {},
            {{"s", {{"objects", json::array({{{"name", "cam"}, {"camera", {{"size", 5}}}}})}}}});
    f.engine->loadScene(0);
    f.frames(1);
    ads::SimulatedAdNetwork net({.loadDelay = 0, .autoClose = false, .ownThread = false});
    net.initialize("app");
    auto banner = net.createBanner("banner", ads::kStandardBanner, ads::AdPosition::Bottom);
    banner->loadAd({});
    auto inter = net.createInterstitial("inter");
    inter->loadAd({});
    net.advanceTo(0);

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

}  // namespace
