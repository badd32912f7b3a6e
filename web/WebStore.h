#pragma once
// The browser's store: every key of engine::Store in one JSON object, kept as one entry of the
// page's localStorage ({"gold": 120, "Gift": "2024-5-1", ...}: integers as JSON integers,
// texts as JSON strings). Each write (each group of writes: one player action) rewrites the
// entry at once, so nothing waits for a later sync that closing the tab could lose, and the
// entry is never half written.
//
// Two tabs of the game share the entry: a write reads the entry afresh and changes only the
// keys this tab wrote, so it never erases what the other tab saved, and each tab follows the
// other's writes (the page's storage events, looked at once a frame in poll()).
//
// An entry that is not such an object (damaged, or written by something else) is moved aside
// under "<key>.damaged-<stamp>" (with "-2", "-3", ... when that is taken), never overwritten, and
// a fresh store starts, with one line on `diag`. Without any storage (turned off) the game runs
// on what it has in memory, and says so once. A write the browser refuses (storage full) is
// kept, tried again at later writes and every few seconds, and told once (and once when it
// lands).
#include <memory>
#include <optional>
#include <string>

#include "engine/store/Store.h"

namespace web {

// Where the entry lives: the page's localStorage in the game, a map in tests.
class Storage {
public:
    virtual ~Storage() = default;
    // False when the browser gives no storage at all (turned off, blocked).
    virtual bool available() = 0;
    // The entry's text, or nothing when there is no such entry.
    virtual std::optional<std::string> get(const std::string& key) = 0;
    // False when the browser refuses the write (storage full, turned off).
    virtual bool set(const std::string& key, const std::string& value) = 0;
    // How many times other tabs have changed the storage so far (0 where none can).
    virtual unsigned long changesElsewhere() { return 0; }
};

// The page's localStorage (web/LocalStorage.cpp).
Storage& pageStorage();

// Opens the store kept in `storage` under `key`; `stamp` names a moved-aside entry (the local
// time, "20240501-093000"). Never throws for a bad entry.
std::unique_ptr<engine::Store> openWebStore(Storage& storage, const std::string& key, const std::string& stamp,
                                            engine::Sink& diag);

}  // namespace web
