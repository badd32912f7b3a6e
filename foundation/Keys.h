#pragma once
// Every key of the persistent store. Integer keys read 0 and text keys "" until written.
// Hero ownership keys are the hero number in decimal ("1", "2", ...): see heroKey().
#include <string>
#include <string_view>

#include "engine/store/Store.h"

namespace keys {

// Coins
inline constexpr const char* gold = "gold";
// Heroes
inline constexpr const char* CurrentHero = "CurrentHero";
inline std::string heroKey(int hero) { return std::to_string(hero); }
// Hand-over from the menu to a run
inline constexpr const char* lvl_type = "lvl_type";
inline constexpr const char* lvl_cur = "lvl_cur";
// Progress and records
inline constexpr const char* lvl_e = "lvl_e";
inline constexpr const char* lvl_m = "lvl_m";
inline constexpr const char* lvl_h = "lvl_h";
inline constexpr const char* lvl = "lvl";
inline constexpr const char* hard = "hard";
inline constexpr const char* timer = "timer";
inline constexpr const char* rank_pos = "rank_pos";
// Lifetime counters
inline constexpr const char* Jumps = "Jumps";
inline constexpr const char* Death = "Death";
inline constexpr const char* Dodge = "Dodge";
inline constexpr const char* WithoutDeath = "WithoutDeath";
// Menu state and settings
inline constexpr const char* Gift = "Gift";                // text: day key
inline constexpr const char* RewardBonus = "RewardBonus";  // text: day key
inline constexpr const char* rate = "rate";
inline constexpr const char* first = "first";
inline constexpr const char* volume_off = "volume_off";

// How a key that two tabs of the page changed at the same moment combines: the coins and the
// lifetime counters count both changes, the records and the levels reached keep the greater, any
// other key takes the later change. The coins are a balance: a purchase they no longer cover
// once the other tab's are counted is undone, hero and price together, so "gold" never falls
// below 0 and every hero owned is paid for.
inline engine::MergeRule mergeRule(std::string_view key) {
    if (key == gold) return engine::MergeRule::Balance;
    for (const char* k : {Jumps, Death, Dodge})
        if (key == k) return engine::MergeRule::Sum;
    for (const char* k : {lvl_e, lvl_m, lvl_h, hard, timer, WithoutDeath})
        if (key == k) return engine::MergeRule::Greatest;
    return engine::MergeRule::Latest;
}

}  // namespace keys

// The values of "lvl_type".
namespace modes {
inline constexpr int easy = 1;
inline constexpr int medium = 11;
inline constexpr int hard = 111;
inline constexpr int hardmode = 2;
inline constexpr int timer = 3;
}  // namespace modes
