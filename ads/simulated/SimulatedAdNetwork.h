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
// Pacing, as a real network's frequency cap: the game asks for an interstitial at every
// natural break, and the network decides whether one comes up (Pacing below). A show that the
// cap holds back shows nothing and leaves the ad loaded; one that goes through comes up after
// the show delay, so the moment that asked for it is seen first. Rewarded videos, which the
// player asks for, are never held back. The play time the cap counts survives launches in the
// network's own memory (NetworkMemory), apart from the game's store.
//
// The network's thread starts with the network and is joined by shutdown() or the destructor.
// Where the build has no threads (the browser's), the network has none either: each advance
// handles what is due itself, on the frame loop, so the notification arrives on the frame
// thread within the same advance.
#include <memory>
#include <optional>
#include <string>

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

// When the network lets an interstitial come up. Play time is the network's clock while no
// full-screen ad is up, summed over every launch since a fresh install.
struct Pacing {
    double firstAfter = 180;  // seconds of play before the first interstitial
    double minInterval = 90;  // seconds of play from one interstitial to the next
    double showDelay = 0.8;   // seconds from the show call until the ad comes up
};
// No cap and no delay: every interstitial asked for comes up at once.
inline constexpr Pacing kPlainPacing{0, 0, 0};

// What the network keeps across launches, where it keeps it: a small file of its own, or the
// page's storage in the browser. It never says anything: an SDK's own files are not the
// player's data, and one that cannot be read or written only makes the network start afresh.
class NetworkMemory {
public:
    virtual ~NetworkMemory() = default;
    virtual std::optional<std::string> read() = 0;
    virtual void write(const std::string& text) = 0;
};

// The network's file "ad-network.json" in the folder of the store file `storePath`; none for
// ":memory:" (the network then starts as on a fresh install every time).
std::shared_ptr<NetworkMemory> networkFileBesideStore(const std::string& storePath);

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
    Pacing pacing = {};
};

// What the network showed since it was made, for the runner's --ads-report.
struct NetworkStats {
    int interstitialsShown = 0;
    int interstitialsHeldBack = 0;  // shows the pacing kept off the screen
    int videosShown = 0;
    double coveredSeconds = 0;  // a full-screen ad was up
    double clockSeconds = 0;    // the network's clock since it was made
    double playSeconds = 0;     // play time since a fresh install, this launch included
};

// How the network's memory is found from the store's path.
using NetworkMemoryMaker = std::shared_ptr<NetworkMemory> (*)(const std::string& storePath);

// The simulated network of one game, as its definition hands it to every engine
// (engine::Services): the settings the flags and the configuration give, where the network
// keeps its memory, and the slot that makes it with them on first use.
class SimulatedAds {
public:
    SimulatedAds();
    const std::shared_ptr<AdSdkSlot>& slot() const { return slot_; }
    NetworkSettings& settings() { return *settings_; }
    // The runner's --ads-delay, --ads-fill and the pacing flags set the settings; the network
    // takes its memory from beside the runner's store before the first frame; --ads-report
    // tells what it showed at exit, when its thread is joined. This outlives the runner.
    void addFlags(engine::Runner& runner);
    // The pacing of the game's configuration: each value that no flag gave replaces the default.
    void configurePacing(std::optional<double> firstAfter, std::optional<double> minInterval,
                         std::optional<double> showDelay);
    // The browser's page keeps the memory in its own storage; the default is
    // networkFileBesideStore.
    void setMemoryMaker(NetworkMemoryMaker maker) { memoryMaker_ = maker; }

private:
    struct GivenPacing {  // what the flags gave: it wins over the configuration
        std::optional<double> firstAfter, minInterval, showDelay;
    };
    void reportWhatWasShown() const;

    std::shared_ptr<NetworkSettings> settings_ = std::make_shared<NetworkSettings>();
    GivenPacing given_;
    bool report_ = false;
    NetworkMemoryMaker memoryMaker_;
    std::shared_ptr<AdSdkSlot> slot_;
};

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

    // Takes the play time and the last interstitial from `memory` (nothing: a fresh install)
    // and keeps them there from now on: every few seconds of play, at each interstitial, and
    // at shutdown.
    void useMemory(std::shared_ptr<NetworkMemory> memory);
    NetworkStats stats() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace ads
