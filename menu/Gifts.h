#pragma once
// The daily gift ("daily_bonus": 50 coins once per day key) and the video reward ("get_coin":
// asks the ad channel for a rewarded video once per day key). Both are `MenuMain` entries
// (Gifts.cpp); this header has the day key they share.
#include <string>

#include "engine/core/Engine.h"

namespace menu {

// The two-digit day of the month: characters 4 and 5 of the date written as
// "MM/dd/yyyy HH:mm:ss". Dates with the same day of the month give the same key.
std::string dayKey(const engine::DateTime& now);

}  // namespace menu
