#pragma once
// The advertising SDK as the game sees it: the few operations the ad driver uses (banner,
// interstitial, rewarded video) plus what a front end needs to draw the ads and what the
// frame loop needs to pump the SDK. The platform's own SDK would sit behind this boundary;
// these machines have none, so the game uses the simulated network (SimulatedAdNetwork.h),
// handed to its engines through its definition (AdSdkSlot).
//
// Threads: every call is made on the frame thread, except that the reward handlers may be
// called on any thread the SDK likes (the simulated network uses its own). Whoever receives
// a reward notification must hand it over to the frame loop instead of touching the scene.
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace ads {

// A content request as the driver makes it: no targeting, keywords or test settings.
struct AdRequest {};

struct AdSize {
    int width = 0, height = 0;
};
inline constexpr AdSize kStandardBanner{320, 50};

enum class AdPosition { Bottom };

struct Reward {
    std::string type;
    double amount = 0;
};
using RewardHandler = std::function<void(const Reward&)>;

class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    // A banner shows itself once its content has loaded, unless it was hidden.
    virtual void show() = 0;
    virtual void hide() = 0;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void loadAd(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    // Covers the game until it is closed; an interstitial shows once.
    virtual void show() = 0;
};

// The SDK's single shared rewarded-video service.
class RewardedVideoService {
public:
    virtual ~RewardedVideoService() = default;
    // Adds a handler for the reward notification; every handler added is called, on any thread.
    virtual void addRewardHandler(RewardHandler handler) = 0;
    virtual void loadAd(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool isLoaded() const = 0;
    // Covers the game while the video plays; the loaded video is used up.
    virtual void show() = 0;
};

// --- What a front end draws -----------------------------------------------------------

enum class OverlayKind { None, Interstitial, RewardedVideo };

// The full-screen ad on top of the game: a "Test ad" card with a close control.
struct OverlayView {
    OverlayKind kind = OverlayKind::None;
    std::string title;  // the text on the card
    std::string adUnitId;
    double remaining = 0;       // seconds left: until the interstitial closes itself, or until the video's reward
    bool rewardEarned = false;  // a video that has paid its reward
    int waiting = 0;            // further full-screen ads queued behind this one
};

struct BannerViewState {
    bool exists = false;
    bool visible = false;  // loaded and not hidden
    AdSize size;
    AdPosition position = AdPosition::Bottom;
};

// --- The SDK ----------------------------------------------------------------------------

class AdSdk {
public:
    virtual ~AdSdk() = default;

    virtual void initialize(const std::string& appId) = 0;
    // A banner may be created and requested before initialize; its request waits for it.
    virtual std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
    virtual RewardedVideoService& rewardedVideo() = 0;

    // True while a full-screen ad covers the game.
    virtual bool covering() const = 0;
    virtual OverlayView overlay() const = 0;
    // The banner created last.
    virtual BannerViewState banner() const = 0;
    // The overlay's close control: closes the full-screen ad on top (a video closed before its
    // reward pays no reward).
    virtual void closeOverlay() = 0;

    // The frame loop's turn for the SDK: its clock moves on to `now` (seconds), loads that are
    // due complete, a video that has played long enough pays its reward, and an overlay due to
    // close itself closes. The clock never runs backwards; an earlier `now` changes nothing.
    virtual void advanceTo(double now) = 0;
    virtual double clock() const = 0;

    // Stops the SDK's own threads; no reward notification arrives after this returns.
    virtual void shutdown() = 0;
};

// The SDK of a game, as its definition hands it to every engine (engine::Services): made on
// first use, so that what the flags set before the start applies, unless another one was
// installed. It outlives any one engine (tests make many): each ad driver carries on from the
// SDK's clock as it finds it.
class AdSdkSlot {
public:
    explicit AdSdkSlot(std::function<std::shared_ptr<AdSdk>()> make) : make_(std::move(make)) {}
    std::shared_ptr<AdSdk> get() {
        if (!sdk_) sdk_ = make_();
        return sdk_;
    }
    // The SDK made (or installed) so far, or null: nothing is made here.
    std::shared_ptr<AdSdk> made() const { return sdk_; }
    // In place of the SDK it would make, or made (null: make one again on the next use).
    void install(std::shared_ptr<AdSdk> sdk) { sdk_ = std::move(sdk); }
    // Stops the SDK's threads, if it was made (before the game exits).
    void shutdown() {
        if (sdk_) sdk_->shutdown();
    }

private:
    std::function<std::shared_ptr<AdSdk>()> make_;
    std::shared_ptr<AdSdk> sdk_;
};

// The SDK the game handed `engine`; the missing-object stop when it handed none.
std::shared_ptr<AdSdk> sdkOf(engine::Engine& engine);

}  // namespace ads
