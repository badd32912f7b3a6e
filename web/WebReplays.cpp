/*
 * Holds replay codes by name, with read() and write() alone choosing between storage and memory_,
 * so that a change is a read, an edit of the map and a write of the whole entry.
 */
#include "web/WebReplays.h"

#include <nlohmann/json.hpp>

namespace web {

std::map<std::string, std::string, std::less<>> ReplaysEntry::read() {
    if (!storage_) return memory_;
    std::map<std::string, std::string, std::less<>> out;
    const std::optional<std::string> text = storage_->get(key_);
    if (!text) return out;
    // With exceptions off, broken text parses to a discarded value, which is no object, so it
    // reads as empty.
    const nlohmann::json doc = nlohmann::json::parse(std::string_view(*text), nullptr, false);
    if (!doc.is_object()) return out;
    for (const auto& [name, code] : doc.items()) {
        // Members skipped here are lost at the next write, which rebuilds the entry from the map.
        if (code.is_string()) out.emplace(name, code.get<std::string>());
    }
    return out;
}

void ReplaysEntry::write(const std::map<std::string, std::string, std::less<>>& replays) {
    if (!storage_) {
        memory_ = replays;
        return;
    }
    // Starting from an object makes an empty map save as {}, not null.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [name, code] : replays) doc[name] = code;
    // A replay the browser has no room for is not kept: the progress has the room first.
    storage_->set(key_, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::vector<std::pair<std::string, std::string>> ReplaysEntry::all() {
    const auto replays = read();
    return {replays.begin(), replays.end()};
}

void ReplaysEntry::keep(std::string_view name, std::string_view code) {
    auto replays = read();
    replays.insert_or_assign(std::string(name), std::string(code));
    write(replays);
}

void ReplaysEntry::drop(std::string_view name) {
    auto replays = read();
    const auto it = replays.find(name);
    if (it == replays.end()) return;
    replays.erase(it);
    write(replays);
}

bool ReplaysEntry::giveRoom() {
    // False spares WebStore::save() a second try when there is no room to gain.
    if (read().empty()) return false;
    write({});
    return true;
}

}  // namespace web
