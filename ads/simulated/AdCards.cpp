#include "ads/simulated/AdCards.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ads {

namespace {
engine::Color rgb(int r, int g, int b, int a = 255) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
}  // namespace

// Spans x 342 to 398 and y 234 to 290, over the top right corner of the card, which covers x 45 to
// 405 and y 240 to 560.
AdCloseControl adCloseControl() { return {370, 262, 28}; }

void addAdCards(engine::DrawList& list, const AdSdk& sdk, engine::Vec2 screen) {
    const ads::BannerViewState banner = sdk.banner();
    if (banner.exists && banner.visible) {
        // At the bottom of the screen's safe part, as an SDK anchors it: in the band below the
        // game where the screen leaves one, over the game's bottom where it does not.
        const engine::DrawList::Rect safe = list.overlaySafeRoom();
        const float w = static_cast<float>(banner.size.width), h = static_cast<float>(banner.size.height);
        // The lower of the two bottom edges wins: with screen.y 800, h 50 and a safe part ending
        // at 860, y is 810; with one ending at 780, y is 750.
        const float x = (screen.x - w) * 0.5f, y = std::max(screen.y, safe.y + safe.h) - h;
        list.addOverlayRect(x, y, w, h, rgb(96, 96, 104));
        list.addOverlayRect(x + 2, y + 2, w - 4, h - 4, rgb(214, 214, 220));
        list.addOverlayText("Test ad \u00b7 banner", std::min(18.0f, h * 0.4f), screen.x * 0.5f, y + h * 0.5f,
                            rgb(60, 60, 70));
    }
    const ads::OverlayView ad = sdk.overlay();
    if (ad.kind == ads::OverlayKind::None) return;
    const float mid = screen.x * 0.5f;
    const engine::DrawList::Rect room = list.overlayRoom();  // a full-screen ad covers the bands too
    list.addOverlayRect(room.x, room.y, room.w, room.h, rgb(8, 8, 12, 225));
    list.addOverlayRect(45, 240, 360, 320, rgb(96, 96, 104));
    list.addOverlayRect(48, 243, 354, 314, rgb(232, 232, 236));
    const AdCloseControl close = adCloseControl();
    list.addOverlayRect(close.x - close.half, close.y - close.half, close.half * 2, close.half * 2, rgb(70, 70, 80));
    list.addOverlayText("\u00d7", 30, close.x, close.y - 2, rgb(255, 255, 255));
    list.addOverlayText(ad.kind == ads::OverlayKind::RewardedVideo ? "Test ad \u00b7 video" : "Test ad", 30, mid, 330,
                        rgb(40, 40, 50));
    if (!ad.title.empty() && ad.title != "Test ad") list.addOverlayText(ad.title, 20, mid, 385, rgb(70, 70, 85));
    // Rounded up, so 0.2 seconds left still reads 1, and 0 appears only once the time is up.
    const int secs = static_cast<int>(std::ceil(std::max(0.0, ad.remaining)));
    std::string line;
    if (ad.kind == ads::OverlayKind::RewardedVideo)
        line = ad.rewardEarned ? "Reward earned" : "Reward in " + std::to_string(secs) + " s";
    else
        line = "Closes in " + std::to_string(secs) + " s";
    list.addOverlayText(line, 18, mid, 450, rgb(90, 90, 105));
    if (ad.waiting > 0)
        list.addOverlayText("+" + std::to_string(ad.waiting) + " more", 16, mid, 500, rgb(110, 110, 125));
}

namespace {

class AdCardsOverlay final : public engine::ScreenOverlay {
public:
    explicit AdCardsOverlay(std::shared_ptr<AdSdkSlot> slot) : slot_(std::move(slot)) {}
    void draw(engine::DrawList& list, engine::Vec2 screen) override { addAdCards(list, *slot_->get(), screen); }
    bool takePress(engine::Vec2 at) override {
        const std::shared_ptr<AdSdk> s = slot_->get();
        if (!s->covering()) return false;
        if (adCloseControl().contains(at)) s->closeOverlay();
        return true;
    }
    bool takeBack() override {
        const std::shared_ptr<AdSdk> s = slot_->get();
        if (!s->covering()) return false;
        s->closeOverlay();  // back closes the ad, as on a phone
        return true;
    }
    // A banner that is up has its band below the game, as an app lays its game out above an
    // SDK's banner view.
    float roomBelow() const override {
        const BannerViewState banner = slot_->get()->banner();
        return banner.exists && banner.visible ? static_cast<float>(banner.size.height) : 0;
    }

private:
    std::shared_ptr<AdSdkSlot> slot_;
};

}  // namespace

std::shared_ptr<engine::ScreenOverlay> adCardsOverlay(std::shared_ptr<AdSdkSlot> slot) {
    return std::make_shared<AdCardsOverlay>(std::move(slot));
}

}  // namespace ads
