// The simulated ad network without a thread of its own, as the browser build runs it: every
// event is handled by the advance that makes it due, on the caller's thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ads/simulated/SimulatedAdNetwork.h"
#include "tests/support/AdNetworkChecks.h"

namespace {

TEST(AdNetworkWithoutThread, LoadsAndPaysWithinTheAdvanceThatMakesThemDue) {
    ads::SimulatedAdNetwork net({.loadDelay = 1, .videoSeconds = 5, .ownThread = false, .pacing = ads::kPlainPacing});
    std::vector<std::thread::id> paidOn;
    net.rewardedVideo().addRewardHandler([&](const ads::Reward& r) {
        EXPECT_EQ(r.type, "coins");
        paidOn.push_back(std::this_thread::get_id());
    });
    net.initialize("app");
    auto inter = net.createInterstitial("inter");
    inter->loadAd({});
    net.rewardedVideo().loadAd({}, "reward");
    net.advanceTo(0.99);
    EXPECT_FALSE(inter->isLoaded());
    EXPECT_FALSE(net.rewardedVideo().isLoaded());
    net.advanceTo(1);
    EXPECT_TRUE(inter->isLoaded());
    ASSERT_TRUE(net.rewardedVideo().isLoaded());

    net.rewardedVideo().show();
    net.advanceTo(2);
    net.advanceTo(3);  // the ad's screen comes up one frame after it is shown
    EXPECT_TRUE(net.covering());
    net.advanceTo(5.99);
    EXPECT_TRUE(paidOn.empty());
    net.advanceTo(6);
    ASSERT_EQ(paidOn.size(), 1u);
    EXPECT_EQ(paidOn[0], std::this_thread::get_id());
    EXPECT_FALSE(net.covering()) << "a paid video closes itself";
}

TEST(AdNetworkWithoutThread, NoNotificationArrivesAfterShutdown) {
    testing_support::expectNoNotificationAfterShutdown(/*ownThread=*/false);
}

}  // namespace
