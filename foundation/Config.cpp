/*
 * Turns the text of a JSON file into a Config, or into an empty one plus one line on the sink when
 * the text cannot be used. configFileProblem judges the path by stat alone, before a read;
 * loadConfig takes the text already read and passes it to parseConfig. The link and ad strings
 * stand or fall together, while a bad pacing value loses only itself. configOf finds the finished
 * Config among an engine's services.
 */
#include "foundation/Config.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"

namespace foundation {

namespace {

// The text at obj[section][key], or "" with a note when absent or not a text.
std::string textAt(const nlohmann::json& root, const char* section, const char* key, std::string& problem) {
    auto s = root.find(section);
    if (s == root.end() || !s->is_object()) {
        problem = std::string("no object \"") + section + "\"";
        return {};
    }
    auto v = s->find(key);
    if (v == s->end() || !v->is_string()) {
        problem = std::string("\"") + section + "." + key + "\" is missing or not a text";
        return {};
    }
    return v->get<std::string>();
}

// The seconds at ads[key], if given; a value that is not 0 or more seconds is said on `diag`.
std::optional<double> secondsAt(const nlohmann::json& root, const char* key, const std::string& source,
                                engine::Sink& diag) {
    // at() throws when "ads" is missing, so this may run only after textAt has found that object.
    const nlohmann::json& ads = root.at("ads");
    const auto v = ads.find(key);
    if (v == ads.end()) return std::nullopt;
    // Zero and whole numbers pass, so 30 gives 30.0; -1 or the text "30" gets the note below.
    if (v->is_number() && v->get<double>() >= 0) return v->get<double>();
    diag << "config: " << engine::withControlsEscaped(source) << ": \"ads." << key
         << "\" is not a number of seconds, 0 or more; the ad network's default is used\n";
    return std::nullopt;
}
}  // namespace

std::string configFileProblem(const std::string& path) {
    struct stat st {};
    // A failed stat is no refusal: the read fails in its turn, and loadConfig reports it.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return "is a directory, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxConfigBytes) return "is larger than 1 MB";
    return {};
}

Config loadConfig(const std::string& path, const std::optional<std::string>& text, engine::Sink& diag) {
    const std::string shown = engine::withControlsEscaped(path);
    if (!text) {
        diag << "config: cannot read " << shown << "; outside links and ads are off\n";
        return {};
    }
    // Measured again on the text itself, since a file can grow after stat; exactly 1,048,576 bytes
    // still pass.
    if (text->size() > kMaxConfigBytes) {
        diag << "config: " << shown << " is larger than 1 MB; outside links and ads are off\n";
        return {};
    }
    return parseConfig(*text, path, diag);
}

Config parseConfig(std::string_view text, const std::string& source, engine::Sink& diag) {
    // With false as the third argument a syntax error gives a discarded value instead of an
    // exception.
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        diag << "config: " << engine::withControlsEscaped(source)
             << " is not a JSON object; outside links and ads are off\n";
        return {};
    }
    std::string problem;
    Config c;
    // Every lookup runs, and a later failure overwrites `problem`: with store_page and app_id both
    // missing, the message names ads.app_id. An empty text is accepted.
    c.storePage = textAt(root, "links", "store_page", problem);
    c.developerPage = textAt(root, "links", "developer_page", problem);
    c.socialPage = textAt(root, "links", "social_page", problem);
    c.appId = textAt(root, "ads", "app_id", problem);
    c.adUnitIdBanner = textAt(root, "ads", "banner_unit_id", problem);
    c.adUnitIdInter = textAt(root, "ads", "interstitial_unit_id", problem);
    c.adUnitIdReward = textAt(root, "ads", "rewarded_unit_id", problem);
    if (!problem.empty()) {
        diag << "config: " << engine::withControlsEscaped(source) << ": " << problem
             << "; outside links and ads are off\n";
        return {};
    }
    c.adsFirstAfter = secondsAt(root, "first_after_seconds", source, diag);
    c.adsMinInterval = secondsAt(root, "min_interval_seconds", source, diag);
    c.adsShowDelay = secondsAt(root, "show_delay_seconds", source, diag);
    c.loaded = true;
    return c;
}

const Config& configOf(engine::Engine& engine) {
    static const Config none;
    const std::shared_ptr<Config> given = engine.services().find<Config>();
    // The reference outlives `given`, so the services must keep the Config alive while callers use
    // it.
    return given ? *given : none;
}

}  // namespace foundation
