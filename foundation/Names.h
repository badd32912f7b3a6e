#pragma once
// The names through which the behaviours meet: the scenes they load, the scene objects they
// find by name or recognise by their own name, the children they look for under a parent,
// the tags they set and test, and the messages they broadcast. The scene data is built to
// match them; every name the code uses is spelled here once.
#include <string>
#include <string_view>

namespace scenes {
inline constexpr int startup = 0;                // index: the scene the application opens
inline constexpr int menu = 1;                   // index: the menu (never the run scene named "1")
inline constexpr const char* menuName = "menu";  // the menu's name in the build list
inline constexpr const char* run = "1";
inline constexpr const char* timelaps = "timelaps";
}  // namespace scenes

// Scene objects found by name. Identifiers cannot start with an underscore and a capital, so
// "_MUSIC" and "_BlockHero" drop the underscore here.
namespace objects {
// Kept across every scene load.
inline constexpr const char* ADS = "ADS";  // the ad channel's mailbox
inline constexpr const char* MUSIC = "_MUSIC";

// The run scenes.
inline constexpr const char* hero = "hero";
inline constexpr const char* ghost = "ghost";  // the best run's hero, drawn beside this one
inline constexpr const char* Trail_hero = "Trail_hero";
inline constexpr const char* TextGold = "TextGold";
inline constexpr const char* GoldIco = "GoldIco";
inline constexpr const char* GENERATION = "GENERATION";
inline constexpr const char* lvl_progress = "lvl_progress";
inline constexpr const char* besttime_text = "besttime_text";
inline constexpr const char* bg = "bg";
inline constexpr const char* left_side = "left_side";
inline constexpr const char* right_side = "right_side";
inline constexpr const char* danger = "danger";
// What the run shows over itself (run/RunOverlays.h): under the main camera, "overlays" with
// the pause overlay, the death overlay and their labels, and the ring around what killed the
// hero.
inline constexpr const char* overlays = "overlays";
inline constexpr const char* pause_overlay = "pause_overlay";
inline constexpr const char* pause_text = "pause_text";
inline constexpr const char* death_overlay = "death_overlay";
inline constexpr const char* death_main = "death_main";
inline constexpr const char* death_coins = "death_coins";
inline constexpr const char* death_best = "death_best";
inline constexpr const char* death_new_best = "death_new_best";
inline constexpr const char* death_ring = "death_ring";

// The menu scene: the controller's labels and panels.
inline constexpr const char* bg_sdw = "bg_sdw";
inline constexpr const char* t_gold = "t_gold";
inline constexpr const char* t_gold2 = "t_gold2";
inline constexpr const char* t_class_name = "t_class_name";
inline constexpr const char* t_hard_lvl = "t_hard_lvl";
inline constexpr const char* t_timer_lvl = "t_timer_lvl";
inline constexpr const char* t_play_lvl = "t_play_lvl";
inline constexpr const char* t_play_lvl_easy = "t_play_lvl_easy";
inline constexpr const char* t_play_lvl_medium = "t_play_lvl_medium";
inline constexpr const char* t_play_lvl_hard = "t_play_lvl_hard";
inline constexpr const char* game_modes = "game_modes";
inline constexpr const char* t_nextlevel = "t_nextlevel";
inline constexpr const char* menus = "menus";  // the panel strip
inline constexpr const char* RateUs = "RateUs";
inline constexpr const char* BlockHero = "_BlockHero";  // the shop's cover
inline constexpr const char* your_place = "your_place";
inline constexpr const char* your_time = "your_time";
inline constexpr const char* t_version = "t_version";  // the build's version, small in a corner
// A hero button is named by its hero number, like the store key of that hero.
inline std::string heroButton(int hero) { return std::to_string(hero); }
}  // namespace objects

// The music panel's entries: random play, "Track 1" ... "Track 12". Every clip of the music
// player is named like its entry; the last entry turns the sound off.
namespace tracks {
inline constexpr const char* random = "Track";
inline constexpr int entries = 12;
inline constexpr const char* soundOff = "Track 12";
inline constexpr std::string_view prefix = "Track ";  // then the track's number
inline std::string entry(int n) { return std::string(prefix) + std::to_string(n); }
}  // namespace tracks

// Scene objects recognised by their own name: a press on one selects what happens. The
// names of the pending actions of the menu are the names of these buttons.
namespace buttons {
// The run.
inline constexpr const char* b_stop = "b_stop";
inline constexpr const char* b_pause = "b_pause";
// The menu.
inline constexpr const char* lvlGold = "lvlGold";
inline constexpr const char* rateyes = "rateyes";
inline constexpr const char* rateno = "rateno";
inline constexpr const char* easy = "easy";
inline constexpr const char* medium = "medium";
inline constexpr const char* hard = "hard";
inline constexpr const char* exit = "exit";
inline constexpr const char* timer = "timer";
inline constexpr const char* hardmode = "hardmode";
inline constexpr const char* shop = "shop";
inline constexpr const char* back = "back";
inline constexpr const char* achive = "achive";
inline constexpr const char* music = "music";
inline constexpr const char* leaderboard = "leaderboard";
inline constexpr const char* play = "play";
inline constexpr const char* back_menu = "back_menu";
inline constexpr const char* get_coin = "get_coin";  // also found by name, to hide it
inline constexpr const char* info = "info";
inline constexpr const char* daily_bonus = "daily_bonus";  // also found by name, to hide it
inline constexpr const char* policy_t = "policy_t";
// The leaderboard's player line (its rows are named by their row numbers).
inline constexpr const char* YOR_RANK_PLACE = "YOR_RANK_PLACE";
// The achievement rows "1t" ... "5t".
inline constexpr int achievementRows = 5;
inline std::string achievementRow(int n) { return std::to_string(n) + "t"; }
}  // namespace buttons

// Children found by name under their own parent.
namespace children {
// A leaderboard row.
inline constexpr const char* number = "number";
inline constexpr const char* name = "name";
inline constexpr const char* time = "time";
// An achievement row.
inline constexpr const char* t_progress = "t_progress";
inline constexpr const char* t_lvlachive = "t_lvlachive";
// A hero button for sale.
inline constexpr const char* text_price = "text_price";
inline constexpr const char* price_hero = "price_hero";
// The far end of a glide.
inline constexpr const char* EndPoint = "EndPoint";
}  // namespace children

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
// To the main camera's object when the hero dies, with what killed it, once the death's
// records are stored.
inline constexpr const char* HeroDied = "HeroDied";
// To the main camera's object whenever a run is paused or resumed.
inline constexpr const char* PauseChanged = "PauseChanged";
}  // namespace messages

// The system language name that shows the texts in Russian.
namespace languages {
inline constexpr const char* Russian = "Russian";
}  // namespace languages
