/*
 * Keeps two once-per-key claims by one pattern: the store holds the day key of the last claim, and
 * a claim is open while that text differs from today's key. Placing the buttons reads both texts;
 * paying the gift or asking for a video writes one. Buttons are hidden by moving them sideways.
 */
#include "menu/Gifts.h"

#include <cstdio>

#include "engine/core/Format.h"
#include "foundation/Counts.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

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
    // For 7 March the text starts "03/07/", so the two characters from index 3 are "07".
    return std::string(text).substr(3, 2);
}

void placeGiftButtons(engine::Engine& e) {
    const std::string today = dayKey(e.now());
    setLocalX(*e.find(buttons::daily_bonus), e.store().getText(keys::Gift) != today ? kGiftShown : kButtonHidden);
    // When the keys differ nothing is moved: the button keeps the place it already has.
    if (e.store().getText(keys::RewardBonus) == today) setLocalX(*e.find(buttons::get_coin), kButtonHidden);
}

void requestVideoReward(engine::Engine& e) {
    e.broadcast(*e.find(objects::ADS), messages::ShowRew);
    e.store().setText(keys::RewardBonus, dayKey(e.now()));
}

bool dailyGiftDue(engine::Engine& e) { return e.store().getText(keys::Gift) != dayKey(e.now()); }

void payDailyGift(engine::Engine& e, const engine::Ref& GoldEffect) {
    engine::Store& store = e.store();
    engine::StoreTransaction claim(store);  // the day and the coins go together
    store.setText(keys::Gift, dayKey(e.now()));
    engine::Ref button = e.find(buttons::daily_bonus);
    engine::Ref coins = e.spawn(GoldEffect, button->position(), button->rotation());
    coins->text().text = engine::formatNumber(kGiftCoins);
    setLocalX(*e.find(buttons::daily_bonus), kButtonHidden);
    keys::addToKey(store, keys::gold, kGiftCoins);
}

}  // namespace menu
