/*
 * Loads the kept runs from the store's table once, then changes the table and its own lists
 * together, so lookups need no decoding. The constructor sorts entries into one best per mode and
 * the last runs; keep() adds a run, perhaps replaces its mode's best, and has trim() bring the
 * total under the byte cap. Entries that cannot be played still carry their name and size, so they
 * count towards the cap and can be dropped.
 */
#include "engine/replay/Shelf.h"

#include <algorithm>
#include <charconv>

namespace engine {

namespace {

constexpr const char* kGhostsName = "ghosts";

// "best <mode> <n>" or "last <n>": false for any other name.
bool parseName(const std::string& name, bool& best, std::int32_t& mode, std::uint64_t& n) {
    // The whole text must be a number, so "12x" and an empty text fail. A mode may be negative but
    // n may not: "best -1 7" gives mode -1 and n 7.
    auto number = [](std::string_view s, auto& out) {
        const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
    };
    const std::string_view s(name);
    if (s.rfind("last ", 0) == 0) {
        best = false;
        return number(s.substr(5), n);
    }
    if (s.rfind("best ", 0) != 0) return false;
    const std::string_view rest = s.substr(5);
    const auto space = rest.find(' ');
    best = true;
    return space != std::string_view::npos && number(rest.substr(0, space), mode) && number(rest.substr(space + 1), n);
}

}  // namespace

ReplayShelf::ReplayShelf(Store& store, std::uint32_t dataVersion) : store_(store), dataVersion_(dataVersion) {
    for (auto& [name, code] : store_.replays()) {
        if (name == kGhostsName) ghosts_ = code != "off";
        bool best = false;
        std::int32_t mode = 0;
        std::uint64_t n = 0;
        if (!parseName(name, best, mode, n)) continue;
        Kept k{name, n, code.size(), std::nullopt};
        try {
            Replay r = fromCode(code);
            if (r.dataVersion == dataVersion_) k.replay = std::move(r);
        } catch (const ReplayError&) {
        }
        // Unplayable entries count here too, so new names never repeat a parsed one: after "last
        // 9" the next run gets 10.
        next_ = std::max(next_, n + 1);
        if (!best) {
            last_.push_back(std::move(k));
        } else if (auto it = best_.find(mode); it == best_.end() || it->second.n < n) {
            best_[mode] = std::move(k);
        }
    }
    // keep() and trim() take index 0 as the oldest, so the order must hold before either runs.
    std::sort(last_.begin(), last_.end(), [](const Kept& a, const Kept& b) { return a.n < b.n; });
}

void ReplayShelf::keep(const Replay& run) {
    const std::string code = toCode(run);
    // Spans every drop and keep below, those in trim() included.
    StoreTransaction together(store_);
    const std::uint64_t n = next_++;
    const std::optional<Replay> playable = run.dataVersion == dataVersion_ ? std::optional<Replay>(run) : std::nullopt;
    last_.push_back({"last " + std::to_string(n), n, code.size(), playable});
    store_.keepReplay(last_.back().name, code);
    while (last_.size() > kLastRuns) drop(last_, 0);
    const auto it = best_.find(run.mode);
    // A best that cannot be played gives way whatever its result; on an equal result the older
    // best stays.
    if (it == best_.end() || !it->second.replay || run.result > it->second.replay->result) {
        // The name carries n, so the new best would not overwrite the old entry.
        if (it != best_.end()) store_.dropReplay(it->second.name);
        Kept k{"best " + std::to_string(run.mode) + " " + std::to_string(n), n, code.size(), playable};
        store_.keepReplay(k.name, code);
        best_[run.mode] = std::move(k);
    }
    trim();
}

void ReplayShelf::drop(std::vector<Kept>& from, std::size_t i) {
    store_.dropReplay(from[i].name);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(i));
}

// The oldest go first until the codes fit.
void ReplayShelf::trim() {
    while (bytes() > kMostBytes) {
        auto oldestBest = std::min_element(best_.begin(), best_.end(),
                                           [](const auto& a, const auto& b) { return a.second.n < b.second.n; });
        // Both lists share one count, so n compares ages across them.
        if (!last_.empty() && (oldestBest == best_.end() || last_.front().n < oldestBest->second.n)) {
            drop(last_, 0);
        } else if (oldestBest != best_.end()) {
            store_.dropReplay(oldestBest->second.name);
            best_.erase(oldestBest);
        } else {
            return;
        }
    }
}

void ReplayShelf::setGhosts(bool on) {
    ghosts_ = on;
    if (on) {
        store_.dropReplay(kGhostsName);
    } else {
        store_.keepReplay(kGhostsName, "off");
    }
}

// The pointer holds until keep() replaces or trims that best.
const Replay* ReplayShelf::best(std::int32_t mode) const {
    const auto it = best_.find(mode);
    return it == best_.end() || !it->second.replay ? nullptr : &*it->second.replay;
}

std::vector<const Replay*> ReplayShelf::last() const {
    std::vector<const Replay*> out;
    for (auto it = last_.rbegin(); it != last_.rend(); ++it)
        if (it->replay) out.push_back(&*it->replay);
    return out;
}

std::size_t ReplayShelf::bytes() const {
    std::size_t n = 0;
    for (const Kept& k : last_) n += k.bytes;
    for (const auto& [mode, k] : best_) n += k.bytes;
    return n;
}

}  // namespace engine
