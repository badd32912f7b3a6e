#include "ads/AdChannel.h"

#include "engine/core/Engine.h"
#include "foundation/Config.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace ads {

namespace {
// Mailbox commands (the y of "ADS") and the reward flag (its z).
constexpr float kInterstitial = 1;
constexpr float kRewardedVideo = 2;
constexpr float kShowBanner = 3;
constexpr float kHideBanner = 4;
constexpr float kRewardDue = 1;
constexpr int kRewardCoins = 100;

engine::Vec3 mailbox(const engine::SceneObject& ads) { return ads.position(); }
}  // namespace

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
    engine::Vec3 p = object().position();
    p.y = 0;
    object().setPosition(p);
    engine().keepAcrossLoads(object());
    engine().loadScene(scenes::menu);
}

void AdsGo::update() {
    gameTime += engine().deltaTime();
    if (mailbox(object()).z == kRewardDue) {
        engine::Store& store = engine().store();
        store.setInt(keys::gold, store.getInt(keys::gold) + kRewardCoins);
        engine().broadcast(*engine().mainCameraObject(), messages::GoldUpdate);
        engine::Vec3 p = object().position();
        p.z = 0;
        object().setPosition(p);
    }
}

void AdsGo::Show() {
    if (gameTime > 0) {
        gameTime = 0;
        engine::Vec3 p = object().position();
        p.y = kInterstitial;
        object().setPosition(p);
    }
}

void AdsGo::ShowRew() {
    engine::Vec3 p = object().position();
    p.y = kRewardedVideo;
    object().setPosition(p);
}

// --- ads_go ------------------------------------------------------------------------------

void ads_go::describe(engine::ClassBuilder<ads_go>& c) {
    c.hidden("appId", &ads_go::appId)
        .hidden("adUnitIdBanner", &ads_go::adUnitIdBanner)
        .hidden("adUnitIdInter", &ads_go::adUnitIdInter)
        .hidden("adUnitIdReward", &ads_go::adUnitIdReward);
}

void ads_go::awake() {
    const game::Config& config = game::config();
    appId = config.appId;
    adUnitIdBanner = config.adUnitIdBanner;
    adUnitIdInter = config.adUnitIdInter;
    adUnitIdReward = config.adUnitIdReward;
}

void ads_go::start() {
    sdk_ = ads::sdk();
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
            if (engine::SceneObject* ads = link->ads.get()) ads->setPosition({0, 0, 1});
        }
    });
}

void ads_go::update() {
    // Four checks, each on the mailbox as it stands; a served command leaves y at 0.
    if (mailbox(object()).y == kInterstitial && interstitial->isLoaded()) {
        object().setPosition({0, 0, 0});
        interstitial->show();
        RequestInterstitial();
    }
    if (mailbox(object()).y == kRewardedVideo && rewardedVideo->isLoaded()) {
        object().setPosition({0, 0, 1});
        rewardedVideo->show();
        RequestRewardedVideo();
    }
    if (mailbox(object()).y == kShowBanner) {
        object().setPosition({0, 0, 0});
        banner->show();
    }
    if (mailbox(object()).y == kHideBanner) {
        object().setPosition({0, 0, 0});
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
