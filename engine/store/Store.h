#pragma once
// The store's backends behind the Store interface (engine/core/Store.h): memory, and an SQLite
// file that belongs to one game process.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Sink.h"
#include "engine/core/Store.h"

namespace engine {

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
