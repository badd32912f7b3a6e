#pragma once
// The replays a player keeps: the best run of each mode and the last runs, in the store's own
// table of replays (Store::replays(), never among the game's keys), at most kMostBytes of codes
// in all, the oldest going first.
//
// Names in the table: "best <mode> <n>" and "last <n>", n counting up with every run kept, so
// that the oldest is known. A best is the run with the greatest result of its mode; a kept best
// that this game cannot play (another version of the game) counts as none. The player's ghost
// setting is kept there too, as "ghosts" = "off" while ghosts are off. What the table holds
// under other names is left alone.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/replay/Replay.h"
#include "engine/store/Store.h"

namespace engine {

class ReplayShelf {
public:
    static constexpr std::size_t kLastRuns = 10;
    static constexpr std::size_t kMostBytes = 1 << 20;

    // Reads what `store` keeps; `dataVersion` is the game's (only its replays can be played).
    ReplayShelf(Store& store, std::uint32_t dataVersion);

    // A run that ended: among the last runs, and the best of its mode when it has more than the
    // best so far.
    void keep(const Replay& run);
    // The best run of a mode this game can play, or null.
    const Replay* best(std::int32_t mode) const;
    // The last runs that this game can play, the newest first.
    std::vector<const Replay*> last() const;
    // The codes' bytes kept in all.
    std::size_t bytes() const;
    // Whether the player races ghosts (on unless turned off).
    bool ghosts() const { return ghosts_; }
    void setGhosts(bool on);

private:
    struct Kept {
        std::string name;
        std::uint64_t n = 0;
        std::size_t bytes = 0;
        std::optional<Replay> replay;  // nothing when this game cannot play it
    };
    void put(std::string name, std::uint64_t n, const Replay& run, const std::string& code);
    void drop(std::vector<Kept>& from, std::size_t i);
    void trim();

    Store& store_;
    std::uint32_t dataVersion_;
    std::uint64_t next_ = 1;
    bool ghosts_ = true;
    std::map<std::int32_t, Kept> best_;
    std::vector<Kept> last_;  // oldest first
};

}  // namespace engine
