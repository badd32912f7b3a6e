#pragma once
// The persistent key-value store: 32-bit signed integers and texts under text keys.
//
// Semantics every caller relies on:
// - A key never written reads 0 (integer) or "" (text). A key holds one type at a time;
//   reading it as the other type gives that type's default. Writing replaces value and type.
// - Every write is visible to the next read at once. Reads and writes never wait on the disk:
//   the file store saves on a thread of its own, in the order the writes were made, within
//   moments of the write (durable against a crash of the game: SQLite WAL).
// - The writes of one player action are grouped with a StoreTransaction: they are saved
//   together once the outermost group ends, all of them or (after a crash) none.
// - A write that cannot be saved (disk full, I/O error, another program's lock) is kept and
//   tried again, in order, at the next write and every few seconds until it lands; meanwhile
//   reads give the kept value. The player is told once when saving stops working and once
//   when it works again (notices, handed over at poll(), once a frame).
// - No key is ever deleted.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Store {
public:
    using Value = std::variant<std::int32_t, std::string>;
    // Where the store tells the player about saving: one plain line, no newline.
    using Notices = std::function<void(const std::string& line)>;

    virtual ~Store() = default;
    virtual std::int32_t getInt(std::string_view key) = 0;
    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual std::string getText(std::string_view key) = 0;
    virtual void setText(std::string_view key, std::string_view value) = 0;
    // Every key with its value, sorted by key (byte order).
    virtual std::vector<std::pair<std::string, Value>> entries() = 0;
    // True for a store whose values end with the process.
    virtual bool isMemory() const = 0;

    // A group of writes (see StoreTransaction); groups nest, the outermost one counts.
    virtual void beginGroup() {}
    virtual void endGroup() {}
    // Once a frame, on the game's thread: tells what the store has to say (to `notices`) and
    // takes in what other writers of the same store saved (the browser's other tabs). Cheap.
    virtual void poll() {}
    // Waits until every write made so far has been tried once (saved, or kept to be tried
    // again): for tests and tools that look at the file from outside.
    virtual void waitForSaving() {}
    // Lines about saving go to `notices` from now on (until then, to stderr).
    virtual void setNotices(Notices notices) = 0;
    // How many times the values read here have changed other than by this game's own writes:
    // another writer's saves taken in, or an action of this game undone because another
    // writer's action left too little for it (MergeRule::Balance, engine/store/Store.h). What
    // shows the values compares it once a frame. A store with one writer never changes so: 0.
    virtual std::uint64_t outsideChanges() const { return 0; }

    // Replays (engine/replay/Shelf.h), kept beside the keys in a table of their own and never
    // among them: texts under names. A store that has never kept one has none, and one that
    // keeps none (the default) forgets them.
    virtual std::vector<std::pair<std::string, std::string>> replays() { return {}; }
    virtual void keepReplay(std::string_view name, std::string_view code) { (void)name, (void)code; }
    virtual void dropReplay(std::string_view name) { (void)name; }
};

// The writes of one player action as one: from construction to destruction every write is
// visible to reads at once and they reach the file together at the end. An action cut short
// by an exception keeps the writes it made, as single writes would have been kept.
class StoreTransaction {
public:
    explicit StoreTransaction(Store& store) : store_(store) { store_.beginGroup(); }
    ~StoreTransaction() { store_.endGroup(); }
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

private:
    Store& store_;
};

}  // namespace engine
