#include "engine/replay/Controls.h"

#include <algorithm>

namespace engine {

namespace {

constexpr double kSharedSeconds = 2;  // how long the share button says it shared

Color rgba(int r, int g, int b, int a = 255) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

}  // namespace

// Below the run's top rows (coins, progress, the best time, stop and pause), in the middle; the
// share button as wide as the badge, with room for the longest of its words ("ПОДЕЛИТЬСЯ").
ReplayControls::Box ReplayControls::badge(Vec2 screen) { return {screen.x * 0.5f - 90, 94, 180, 40}; }
ReplayControls::Box ReplayControls::shareButton(Vec2 screen) { return {screen.x * 0.5f - 90, 142, 180, 34}; }

void ReplayControls::draw(DrawList& list, Vec2 screen) {
    if (!up()) return;
    const Box b = badge(screen);
    list.addOverlayRect(b.x, b.y, b.w, b.h, rgba(255, 255, 255, 235));
    list.addOverlayRect(b.x + 3, b.y + 3, b.w - 6, b.h - 6, rgba(200, 30, 60, 235));
    const std::string speed = std::to_string(player_->speed()) + "\u00d7";
    list.addOverlayText("REPLAY " + speed, 22, b.x + b.w * 0.5f, b.y + b.h * 0.5f, rgba(255, 255, 255));
    const Box s = shareButton(screen);
    list.addOverlayRect(s.x, s.y, s.w, s.h, rgba(20, 20, 28, 200));
    const bool shared = sharedAt_ >= 0 && engine_->realTime() - sharedAt_ < kSharedSeconds;
    list.addOverlayText(shared ? labels_.shared : labels_.share, 18, s.x + s.w * 0.5f, s.y + s.h * 0.5f,
                        rgba(255, 255, 255));
}

bool ReplayControls::takePress(Vec2 at) {
    if (!up()) return false;
    const Vec2 screen = engine_->screenSize();
    if (badge(screen).contains(at)) {
        player_->nextSpeed();
    } else if (shareButton(screen).contains(at)) {
        if (share_ && player_->replay()) share_(toCode(*player_->replay()));
        sharedAt_ = engine_->realTime();
    } else if (const Ref hit = engine_->hitTest(engine_->screenToWorld(at))) {
        if (std::find(stopButtons_.begin(), stopButtons_.end(), hit->name()) != stopButtons_.end()) player_->stop();
    }
    return true;
}

bool ReplayControls::takeBack() {
    if (!up()) return false;
    player_->stop();
    return true;
}

}  // namespace engine
