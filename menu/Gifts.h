#pragma once
// The daily gift ("daily_bonus": 50 coins once per day key) and the video reward ("get_coin":
// asks the ad channel for a rewarded video once per day key), and the day key they share.
#include <string>

#include "engine/core/Engine.h"

namespace menu {

// The two-digit day of the month: characters 4 and 5 of the date written as
// "MM/dd/yyyy HH:mm:ss". Dates with the same day of the month give the same key.
std::string dayKey(const engine::DateTime& now);

// At each menu start: the gift shows unless it was claimed on a day with today's key; the
// video button hides once a video was asked for on such a day.
void placeGiftButtons(engine::Engine& e);

// Asks "ADS" for a rewarded video and spends the day's request, whatever the video does; the
// ad channel pays.
void requestVideoReward(engine::Engine& e);

// Whether today's gift is still to be claimed. A second touch that lands before the first
// one's feedback ends must not pay twice: once "Gift" holds today's key it is not.
bool dailyGiftDue(engine::Engine& e);
// Pays the day's gift: the day and the coins together, the floating coin text `GoldEffect`
// spawned at the gift's button, and the button hidden.
void payDailyGift(engine::Engine& e, const engine::Ref& GoldEffect);

}  // namespace menu
