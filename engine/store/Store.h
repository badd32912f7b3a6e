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
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Sink.h"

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
    virtual void setNotices(Notices notices) { (void)notices; }
    // How many times the values read here have changed other than by this game's own writes:
    // another writer's saves taken in, or an action of this game undone because another
    // writer's action left too little for it (MergeRule::Balance). What shows the values
    // compares it once a frame. A store with one writer never changes so: 0.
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

// How a key that two writers changed at the same moment combines (two tabs of the browser's
// page; a file has one writer): the later change stands (Latest), both changes count (Sum:
// counters, each change added on top of the other), or the greater value stays (Greatest:
// records and levels reached). Balance counts both changes as Sum does, but a spending never
// takes it below 0: the action that would (two purchases at once that the coins paid one at a
// time but not together) is undone whole, all of its keys, as though it had never been made.
enum class MergeRule { Latest, Sum, Greatest, Balance };
using StoreMerge = std::function<MergeRule(std::string_view key)>;

// The game a store file belongs to, as the game tells the store (GameDefinition::storeOwner).
struct StoreOwner {
    // The mark in the header of its files (SQLite's application_id): a file that carries
    // another is another program's. 0: its files carry none.
    std::int32_t applicationId = 0;
    // The environment variable that plans the tests' fault injection (engine/store/detail/
    // Faults.h: kills and passing errors at the store's file calls); empty: none.
    std::string faultsVariable;
    // How its keys combine when two writers change one at once; null: the later change stands.
    StoreMerge merge;
};

// A store that keeps nothing beyond the process (tests, ":memory:").
std::unique_ptr<Store> makeMemoryStore();

// Opens `owner`'s store file at `path` (":memory:" gives a memory store), creating it and its folder
// when missing, and takes the file for this process alone (a lock on the file itself, released
// when the store closes or the process dies).
// - Another copy of the game holding the file, or a lock that cannot be had: a memory copy of
//   its saved state, and nothing is written.
// - Something other than a regular file at the path (a folder, a device, a FIFO, a socket):
//   left exactly as it is, and a memory store.
// - A file proven unusable (SQLite finds it damaged, or a successful read shows it is not a
//   store of ours) is moved aside under a new name together with its -wal and -shm files,
//   never overwritten, and a fresh store is created in its place.
// - A file that cannot be read now (I/O error, no file descriptor or memory left, no
//   permission, another program's lock) is tried again for a moment; if it still cannot be
//   read it is left exactly as it is and the game plays on a memory store.
// - A file that can be read but not written now (disk full, I/O error, a lock, read-only) is
//   played on as it is, its writes kept until it takes them.
// Every such event is described by one line on `diag`. Never throws for a bad file; throws
// std::system_error when the store's thread cannot start (no memory left).
std::unique_ptr<Store> openStore(const std::string& path, const StoreOwner& owner, Sink& diag);

}  // namespace engine
