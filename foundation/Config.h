#pragma once
// The application's configuration: the outside links of the menu, the advertising ids and
// the ad network's pacing. Read once at start from one JSON file; a missing or malformed file
// leaves every value empty (links then do nothing and ads stay off) after one message on
// stderr. The pacing values may be left out (the network's defaults hold); one that is not a
// number of seconds is said once and left to the default too. The game's definition hands it
// to every engine (engine::Services), where the behaviours find it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Sink.h"

namespace engine {
class Engine;
}

namespace foundation {

struct Config {
    std::string storePage;       // links.store_page
    std::string developerPage;   // links.developer_page
    std::string socialPage;      // links.social_page
    std::string appId;           // ads.app_id
    std::string adUnitIdBanner;  // ads.banner_unit_id
    std::string adUnitIdInter;   // ads.interstitial_unit_id
    std::string adUnitIdReward;  // ads.rewarded_unit_id
    // Seconds: of play before the first interstitial, of play between two, from the request
    // until one comes up (ads.first_after_seconds, min_interval_seconds, show_delay_seconds).
    std::optional<double> adsFirstAfter, adsMinInterval, adsShowDelay;
    bool loaded = false;
};

// The most a configuration file may hold: it is a few hundred bytes.
inline constexpr std::uintmax_t kMaxConfigBytes = 1 << 20;

// Why the file at `path` cannot be the configuration file, looked at before it is read: "is a
// directory, not a file", "is a device, not a file", "is larger than 1 MB", ...; "" when it may
// be (a file that is missing or unreadable is not refused here).
std::string configFileProblem(const std::string& path);

// The configuration of the file at `path` from its text (nothing: the file could not be read);
// on failure (a text over 1 MB too) returns an empty Config and writes one line on `diag`.
Config loadConfig(const std::string& path, const std::optional<std::string>& text, engine::Sink& diag);
// The same from the file's text (the browser build compiles the file in); `source` names it
// in the message.
Config parseConfig(std::string_view text, const std::string& source, engine::Sink& diag);

// The configuration the game handed `engine`; an empty one (no links, no ad ids) when it
// handed none.
const Config& configOf(engine::Engine& engine);

}  // namespace foundation
