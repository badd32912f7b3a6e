#include "ads/AdChannel.h"

#include "ads/Mailbox.h"
#include "engine/core/Engine.h"
#include "foundation/Config.h"
#include "foundation/Counts.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace ads {

namespace {
constexpr int kRewardCoins = 100;  // paid for each raised reward flag
}  // namespace

std::shared_ptr<AdSdk> sdkOf(engine::Engine& engine) {
    const std::shared_ptr<AdSdkSlot> slot = engine.services().find<AdSdkSlot>();
    if (!slot) engine::missing("the game's ad SDK");
    return slot->get();
}

// --- CoverPause --------------------------------------------------------------------------

void CoverPause::update(engine::Engine& e, bool covered) {
    if (covered && !paused_) {
        e.suspend();
        paused_ = true;
    } else if (!covered && paused_) {
        e.resume();
        paused_ = false;
    }
}

// --- AdsGo -------------------------------------------------------------------------------

void AdsGo::describe(engine::ClassBuilder<AdsGo>& c) {
    c.field("gameTime", &AdsGo::gameTime)
        .handler(messages::Show, &AdsGo::Show)
        .handler(messages::ShowRew, &AdsGo::ShowRew);
}

void AdsGo::start() {
    Mailbox(object()).post(Command::Idle);
    engine().keepAcrossLoads(object());
    engine().loadScene(scenes::menu);
}

void AdsGo::update() {
    gameTime += engine().deltaTime();
    if (Mailbox(object()).rewardDue()) {
        keys::addToKey(engine().store(), keys::gold, kRewardCoins);
        engine().broadcast(*engine().mainCameraObject(), messages::GoldUpdate);
        Mailbox(object()).clearReward();
    }
}

// Watching a replay shows no ad: its run's requests are not taken.
void AdsGo::Show() {
    if (engine().replaying()) return;
    if (gameTime > 0) {
        gameTime = 0;
        Mailbox(object()).post(Command::Interstitial);
    }
}

void AdsGo::ShowRew() {
    if (!engine().replaying()) Mailbox(object()).post(Command::RewardedVideo);
}

// --- ads_go ------------------------------------------------------------------------------

void ads_go::describe(engine::ClassBuilder<ads_go>& c) {
    c.hidden("appId", &ads_go::appId)
        .hidden("adUnitIdBanner", &ads_go::adUnitIdBanner)
        .hidden("adUnitIdInter", &ads_go::adUnitIdInter)
        .hidden("adUnitIdReward", &ads_go::adUnitIdReward);
}

void ads_go::awake() {
    const foundation::Config& config = foundation::configOf(engine());
    appId = config.appId;
    adUnitIdBanner = config.adUnitIdBanner;
    adUnitIdInter = config.adUnitIdInter;
    adUnitIdReward = config.adUnitIdReward;
}

void ads_go::start() {
    sdk_ = sdkOf(engine());
    link_ = std::make_shared<Link>();
    link_->sdk = sdk_;
    link_->ads = object();
    link_->clockOffset = sdk_->clock() - engine().realTime();
    installHandOver();

    // The banner goes out before the SDK is initialised; the SDK holds its request until then.
    RequestBanner();
    sdk_->initialize(appId);
    rewardedVideo = &sdk_->rewardedVideo();
    RequestInterstitial();
    RequestRewardedVideo();
}

// At the top of every frame, on the frame loop: the SDK's turn, the end of a cover, and the
// reward notification applied to the mailbox.
void ads_go::installHandOver() {
    engine::Engine* e = &engine();
    engine().addFrameHook([e, link = link_] {
        link->sdk->advanceTo(link->clockOffset + e->realTime());
        link->pause.update(*e, link->sdk->covering());
        if (link->reward->take()) {
            if (engine::SceneObject* ads = link->ads.get()) Mailbox(*ads).reset(true);
        }
    });
}

void ads_go::update() {
    if (!sdk_) return;  // the game handed no SDK: its start stopped there
    // A replay being watched shows no ad, the banner included (a shared link opens into a
    // replay before the menu has hidden it).
    if (engine().replaying()) {
        if (banner && sdk_->banner().visible) banner->hide();
        return;
    }
    // Four checks, each on the mailbox as it stands; a served command leaves y at 0.
    Mailbox mailbox(object());
    if (mailbox.holds(Command::Interstitial) && interstitial->isLoaded()) {
        mailbox.reset(false);
        interstitial->show();
        RequestInterstitial();
    }
    if (mailbox.holds(Command::RewardedVideo) && rewardedVideo->isLoaded()) {
        // The video pays when the network reports its reward, not when it starts; a reward
        // still due from an earlier one stays due.
        mailbox.reset(mailbox.rewardDue());
        rewardedVideo->show();
        RequestRewardedVideo();
    }
    if (mailbox.holds(Command::ShowBanner)) {
        mailbox.reset(false);
        banner->show();
    }
    if (mailbox.holds(Command::HideBanner)) {
        mailbox.reset(false);
        banner->hide();
    }
}

void ads_go::RequestBanner() {
    banner = sdk_->createBanner(adUnitIdBanner, kStandardBanner, AdPosition::Bottom);
    banner->loadAd(AdRequest{});
}

void ads_go::RequestInterstitial() {
    interstitial = sdk_->createInterstitial(adUnitIdInter);
    interstitial->loadAd(AdRequest{});
}

void ads_go::RequestRewardedVideo() {
    // Added again at every request, as the SDK's event is used; every copy writes the same.
    // The handler holds only the slot, so the SDK keeps nothing else of the channel alive.
    rewardedVideo->addRewardHandler([slot = link_->reward](const Reward& r) { HandleVideoReward(*slot, r); });
    rewardedVideo->loadAd(AdRequest{}, adUnitIdReward);
}

void ads_go::HandleVideoReward(RewardSlot& slot, const Reward&) { slot.raise(); }

}  // namespace ads
