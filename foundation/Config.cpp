#include "foundation/Config.h"

#include <fstream>
#include <ostream>

#include <nlohmann/json.hpp>

namespace game {

namespace {
Config current;

// The text at obj[section][key], or "" with a note when absent or not a text.
std::string text(const nlohmann::json& root, const char* section, const char* key, std::string& problem) {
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
}  // namespace

Config loadConfig(const std::string& path, std::ostream& diag) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        diag << "config: cannot read " << path << "; outside links and ads are off\n";
        return {};
    }
    nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        diag << "config: " << path << " is not a JSON object; outside links and ads are off\n";
        return {};
    }
    std::string problem;
    Config c;
    c.storePage = text(root, "links", "store_page", problem);
    c.developerPage = text(root, "links", "developer_page", problem);
    c.socialPage = text(root, "links", "social_page", problem);
    c.appId = text(root, "ads", "app_id", problem);
    c.adUnitIdBanner = text(root, "ads", "banner_unit_id", problem);
    c.adUnitIdInter = text(root, "ads", "interstitial_unit_id", problem);
    c.adUnitIdReward = text(root, "ads", "rewarded_unit_id", problem);
    if (!problem.empty()) {
        diag << "config: " << path << ": " << problem << "; outside links and ads are off\n";
        return {};
    }
    c.loaded = true;
    return c;
}

const Config& config() { return current; }
void setConfig(Config c) { current = std::move(c); }

}  // namespace game
