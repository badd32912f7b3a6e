#pragma once
// The names through which the behaviours meet: scenes, scene objects, tags and messages.

namespace scenes {
inline constexpr int startup = 0;  // index: the scene the application opens
inline constexpr int menu = 1;     // index: the menu (never the run scene named "1")
inline constexpr const char* run = "1";
inline constexpr const char* timelaps = "timelaps";
}  // namespace scenes

namespace tags {
inline constexpr const char* Enemy = "Enemy";
inline constexpr const char* Gold = "Gold";
inline constexpr const char* Bonus = "Bonus";
inline constexpr const char* NoMore = "NoMore";
inline constexpr const char* HeroSelect = "HeroSelect";
inline constexpr const char* HeroBuy = "HeroBuy";
}  // namespace tags

namespace messages {
inline constexpr const char* Generate = "Generate";
inline constexpr const char* SetSpeed = "SetSpeed";
inline constexpr const char* LevelUp = "LevelUp";
inline constexpr const char* UpdateColor = "UpdateColor";
inline constexpr const char* Show = "Show";
inline constexpr const char* ShowRew = "ShowRew";
inline constexpr const char* GoldUpdate = "GoldUpdate";
inline constexpr const char* DoAction = "DoAction";
}  // namespace messages
