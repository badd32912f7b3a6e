#pragma once
// A stand-in for an ad network that behaves like a real one: content arrives some time after
// a request and a request can go unfilled; interstitials and rewarded videos are full-screen
// overlays ("Test ad" with a close control); a rewarded video plays for a few seconds and
// then raises the reward notification from the network's own thread.
//
// Its clock is whatever the frame loop passes to advanceTo (headless: the game's unscaled
// time), so scripted runs are reproducible. With `lockstep` (the default) each advance waits
// until the network's thread has handled everything due by then; the notification still
// arrives on that thread, but always within the same advance.
//
// Fill: requests are filled in a fixed pattern that matches the rate (0.5 fills every second
// request), not by chance, so a run with a given rate always gives the same ads.
//
// The network's thread starts with the network and is joined by shutdown() or the destructor.
// Where the build has no threads (the browser's), the network has none either: each advance
// handles what is due itself, on the frame loop, so the notification arrives on the frame
// thread within the same advance.
#include <memory>

#include "ads/AdSdk.h"

namespace engine {
class Runner;
}

namespace ads {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kNetworkThread = false;
#else
inline constexpr bool kNetworkThread = true;
#endif

struct NetworkSettings {
    double loadDelay = 1;            // seconds from a content request to its outcome
    double fillRate = 1;             // share of requests that get content, 0 to 1
    double interstitialSeconds = 5;  // an interstitial closes itself after this long
    double videoSeconds = 5;         // a rewarded video plays this long, then pays its reward
    // Overlays close themselves on the clock. Until a front end draws the close control (and
    // turns this off) nobody could close them otherwise, so every run relies on it.
    bool autoClose = true;
    bool lockstep = true;             // each advance waits for the network's thread to catch up
    bool ownThread = kNetworkThread;  // false: no thread; each advance handles what is due
};

// The runner's --ads-delay and --ads-fill set `settings`, which the network in `slot` is made
// with; the network's thread is joined at the runner's exit. Both outlive the runner.
void addNetworkFlags(engine::Runner& runner, NetworkSettings& settings, AdSdkSlot& slot);
// A slot that makes the simulated network with `settings` as they stand at its first use.
std::shared_ptr<AdSdkSlot> simulatedAdSlot(std::shared_ptr<const NetworkSettings> settings);

class SimulatedAdNetwork final : public AdSdk {
public:
    explicit SimulatedAdNetwork(NetworkSettings settings = {});
    ~SimulatedAdNetwork() override;
    SimulatedAdNetwork(const SimulatedAdNetwork&) = delete;
    SimulatedAdNetwork& operator=(const SimulatedAdNetwork&) = delete;

    void initialize(const std::string& appId) override;
    std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;
    RewardedVideoService& rewardedVideo() override;

    bool covering() const override;
    OverlayView overlay() const override;
    BannerViewState banner() const override;
    void closeOverlay() override;
    void advanceTo(double now) override;
    double clock() const override;
    void shutdown() override;

    // Calls the reward handlers on the calling thread, as an SDK may do from any of its
    // threads at any moment (the hand-over tests hammer the receivers with it).
    void raiseRewardOnCallingThread();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace ads
