#pragma once
// Checks of the simulated ad network that hold whether it runs a thread of its own (the
// desktop) or is advanced by its caller (the browser build): tests/game/ads_channel_test.cpp
// and web/tests/web_ads_test.cpp run them in both settings.
#include <gtest/gtest.h>

#include <atomic>

#include "ads/simulated/SimulatedAdNetwork.h"

namespace testing_support {

// A video shown, then the network shut down before its reward: no notification arrives, and
// the overlay that was up stays until its close control closes it.
inline void expectNoNotificationAfterShutdown(bool ownThread) {
    ads::SimulatedAdNetwork net(
        {.loadDelay = 0, .autoClose = false, .ownThread = ownThread, .pacing = ads::kPlainPacing});
    std::atomic<int> notifications{0};
    net.rewardedVideo().addRewardHandler([&](const ads::Reward&) { ++notifications; });
    net.initialize("app");
    net.rewardedVideo().loadAd({}, "reward");
    net.advanceTo(0);
    ASSERT_TRUE(net.rewardedVideo().isLoaded());
    net.rewardedVideo().show();
    net.advanceTo(1);
    net.shutdown();
    net.advanceTo(100);
    EXPECT_EQ(notifications.load(), 0);
    EXPECT_TRUE(net.covering()) << "the overlay still waits for its close control";
    net.closeOverlay();
    EXPECT_FALSE(net.covering());
}

}  // namespace testing_support
