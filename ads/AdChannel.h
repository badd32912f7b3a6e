#pragma once
// The ad channel: the scene object "ADS" with the game's end (AdsGo) and the driver that
// talks to the SDK (ads_go). Between them the channel is the world position of "ADS", a
// one-slot mailbox: y holds one command (1 interstitial, 2 rewarded video, 3 show banner,
// 4 hide banner, 0 idle) and z a reward flag (1: 100 coins are due).
//
// The SDK's reward notification may arrive on another thread. It never touches the scene
// there: it only raises an atomic slot, which a frame hook reads at the top of each frame and
// turns into the mailbox write (0, 0, 1) on the frame loop.
//
// While a full-screen ad covers the game the frame loop is suspended: the frame hook
// suspends the engine at the top of the first frame in which the SDK reports a cover and
// resumes it at the top of the first frame in which nothing covers the game any more. A
// suspended frame runs no input, ticks or physics and passes no game time, so the game goes
// on where it was, and its first frame after the cover carries only its own delta.
#include <atomic>
#include <memory>
#include <string>

#include "ads/AdSdk.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Engine;
}

namespace ads {

// The hand-over slot of the reward notification: raised on any thread, taken on the frame loop.
class RewardSlot {
public:
    void raise() noexcept { raised_.store(true, std::memory_order_release); }
    // True once per raise; several raises before a take count once, like the flag they stand for.
    bool take() noexcept { return raised_.exchange(false, std::memory_order_acq_rel); }

private:
    std::atomic<bool> raised_{false};
};

// Suspends the game's frames while a full-screen ad covers them; frame thread only.
class CoverPause {
public:
    // Called at the top of every frame with whether an ad covers the game now.
    void update(engine::Engine& e, bool covered);
    bool paused() const { return paused_; }

private:
    bool paused_ = false;  // this pause suspended the engine
};

// The game's end of the channel: pays raised reward flags and accepts requests.
class AdsGo : public engine::Behaviour {
public:
    float gameTime = 0;  // game seconds since the last accepted interstitial request

    static void describe(engine::ClassBuilder<AdsGo>& c);
    void start() override;
    void update() override;
    // An interstitial after a run, unless one was requested with no game time passed since.
    void Show();
    // A rewarded video.
    void ShowRew();
};

// The driver: owns the SDK handles and serves the mailbox once per frame.
class ads_go : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<ads_go>& c);
    void awake() override;
    void start() override;
    void update() override;

    void RequestBanner();
    void RequestInterstitial();
    void RequestRewardedVideo();
    // The reward notification, on whatever thread the SDK calls it: its arguments are not
    // used; it raises the slot that the frame loop turns into the mailbox write (0, 0, 1).
    static void HandleVideoReward(RewardSlot& slot, const Reward& reward);

    // What the frame hook and the reward handlers share with the driver; they may outlive it.
    struct Link {
        std::shared_ptr<RewardSlot> reward = std::make_shared<RewardSlot>();  // alone in the SDK's handlers
        CoverPause pause;
        std::shared_ptr<AdSdk> sdk;
        engine::Ref ads;
        double clockOffset = 0;  // the SDK's clock minus the game's unscaled time
    };

private:
    void installHandOver();

    std::shared_ptr<AdSdk> sdk_;  // declared first: the handles below go before it
    std::shared_ptr<Link> link_;

    std::shared_ptr<BannerView> banner;
    std::shared_ptr<InterstitialAd> interstitial;
    RewardedVideoService* rewardedVideo = nullptr;
    std::string appId;
    std::string adUnitIdBanner;
    std::string adUnitIdInter;
    std::string adUnitIdReward;
};

}  // namespace ads
