#pragma once
// The browser's store: every key of engine::Store in one JSON object, kept as one entry of the
// page's localStorage ({"gold": 120, "Gift": "18", ...}: integers as JSON integers, texts as
// JSON strings), with one member of the store's own, "#tabs" (below).
//
// - Reads and writes use this tab's copy in memory. Each write (each group of writes: one
//   player action) is saved into the entry at once, or, where the page has Web Locks, as soon as
//   this tab holds the store's lock among the site's tabs (between two frames): the entry is
//   read afresh, this tab's changes are put in, and it is written whole. What the other tab saved
//   stays: keys this tab did not change keep their values, and a key both tabs changed at once
//   combines as the game says (engine::StoreMerge: the later change, both changes, the greater).
//   Changes are put in action by action (a group of writes, or a write made alone); an action
//   that spends more of a balance (MergeRule::Balance) than the entry now holds is undone whole:
//   its keys read what the entry holds (or their defaults) and outsideChanges() tells the game.
// - "#tabs" counts, for each tab that saved within the last hour, how many of its saves the entry
//   holds ({"<tab>": [saves, time in ms]}). localStorage lets a tab write the entry before it has
//   seen another tab's last write; the tab whose save was written over so finds the entry holding
//   fewer of its saves than it made, and puts them in again (a compare and retry that needs no
//   lock). Each tab follows the other's writes through the page's storage events, looked at once
//   a frame in poll().
// - An entry that is not a JSON object (damaged, or written by something else) is moved aside
//   under "<key>.damaged-<stamp>" (with "-2", "-3", ... when that is taken), never overwritten,
//   and a fresh store starts, with one line on `diag`. A value that is neither a whole number in
//   the 32-bit range nor a text reads as never written, told in one line, and stays in the entry
//   as it is until the game writes that key.
// - Without any storage (turned off) the game runs on what it has in memory, and says so once. A
//   write the browser refuses (storage full, also at the start, where the saved entry is read all
//   the same) is kept, tried again at later writes and every 3 s, and told once (and once when
//   it lands).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/store/Store.h"

namespace web {

// Where the entry lives: the page's localStorage in the game, a stand-in in tests.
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
    // Runs `work` once this tab holds the lock named `name` among the site's tabs: later,
    // between frames, where the page has Web Locks; at once where it has none.
    virtual void whileLocked(const std::string& name, std::function<void()> work) = 0;
    // `saveNow` is to run when the page is about to go (closed): what waits for the lock is
    // saved then without it.
    virtual void whenLeaving(std::function<void()> saveNow) = 0;
    // This tab's name among the tabs that share the storage.
    virtual std::string tabName() = 0;
    // The wall clock in milliseconds (tabs compare it: how long ago a tab saved).
    virtual std::int64_t nowMs() = 0;
};

// The page's localStorage (web/LocalStorage.cpp).
Storage& pageStorage();

// Opens the store kept in `storage` under `key`; `stamp` names a moved-aside entry (the local
// time, "20240501-093000"); `merge` says how the game's keys combine when two tabs change one
// at once. Never throws for a bad entry.
std::unique_ptr<engine::Store> openWebStore(Storage& storage, const std::string& key, const std::string& stamp,
                                            const engine::StoreMerge& merge, engine::Sink& diag);

}  // namespace web
