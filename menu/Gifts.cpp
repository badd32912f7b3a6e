#include "menu/Gifts.h"

#include <cstdio>

#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "menu/MenuMain.h"

namespace menu {

namespace {

constexpr float kGiftShown = 0;
constexpr float kButtonHidden = 999;  // local x that takes a gift button out of view
constexpr int kGiftCoins = 50;

void setLocalX(engine::SceneObject& o, float x) {
    engine::Vec3 p = o.localPosition();
    p.x = x;
    o.setLocalPosition(p);
}

}  // namespace

std::string dayKey(const engine::DateTime& now) {
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", now.month, now.day, now.year, now.hour,
                  now.minute, now.second);
    return std::string(text).substr(3, 2);
}

// At each menu start: the gift shows unless it was claimed on a day with today's key; the
// video button hides once a video was asked for on such a day.
void MenuMain::placeGiftButtons() {
    engine::Engine& e = engine();
    const std::string today = dayKey(e.now());
    setLocalX(*e.find("daily_bonus"), e.store().getText(keys::Gift) != today ? kGiftShown : kButtonHidden);
    if (e.store().getText(keys::RewardBonus) == today) setLocalX(*e.find("get_coin"), kButtonHidden);
}

// The day's request is spent at the touch, whatever the video does; the ad channel pays.
void MenuMain::requestVideoReward() {
    engine::Engine& e = engine();
    info = "get_coin";
    e.broadcast(*e.find("ADS"), messages::ShowRew);
    e.store().setText(keys::RewardBonus, dayKey(e.now()));
    timer = 0;
}

// A second touch that lands before the first one's feedback ends must not pay twice: once
// "Gift" holds today's key the claim does nothing.
void MenuMain::claimDailyGift() {
    engine::Engine& e = engine();
    engine::Store& store = e.store();
    const std::string today = dayKey(e.now());
    if (store.getText(keys::Gift) == today) return;
    timer = 0;
    engine::StoreTransaction claim(store);  // the day and the coins go together
    store.setText(keys::Gift, today);
    engine::Ref button = e.find("daily_bonus");
    engine::Ref coins = e.spawn(GoldEffect, button->position(), button->rotation());
    coins->text().text = engine::formatNumber(kGiftCoins);
    setLocalX(*e.find("daily_bonus"), kButtonHidden);
    store.setInt(keys::gold, store.getInt(keys::gold) + kGiftCoins);
    GoldUpdate();
    info = "daily_bonus";
}

}  // namespace menu
