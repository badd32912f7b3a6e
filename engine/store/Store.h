#pragma once
// The persistent key-value store: 32-bit signed integers and texts under text keys.
//
// Semantics every caller relies on:
// - A key never written reads 0 (integer) or "" (text). A key holds one type at a time;
//   reading it as the other type gives that type's default. Writing replaces value and type.
// - Every write is visible to the next read and is durable before the call returns, against
//   a crash of the game (SQLite WAL, one autocommit statement per write).
// - No key is ever deleted.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Store {
public:
    using Value = std::variant<std::int32_t, std::string>;

    virtual ~Store() = default;
    virtual std::int32_t getInt(std::string_view key) = 0;
    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual std::string getText(std::string_view key) = 0;
    virtual void setText(std::string_view key, std::string_view value) = 0;
    // Every key with its value, sorted by key (byte order).
    virtual std::vector<std::pair<std::string, Value>> entries() = 0;
    // True for a store whose values end with the process.
    virtual bool isMemory() const = 0;
};

// A store that keeps nothing beyond the process (tests, ":memory:").
std::unique_ptr<Store> makeMemoryStore();

// Opens the store file at `path` (":memory:" gives a memory store), creating it and its
// folder when missing. A file that cannot be used (not a database, damaged, of another
// program, unreadable) is moved aside under a new name together with its -wal and -shm
// files, never overwritten, and a fresh store is created in its place. When no store file
// can be created at all the game runs on a memory store. Every such event is described by
// one line on `diag`. Never throws for a bad file.
std::unique_ptr<Store> openStore(const std::string& path, std::ostream& diag);

// The default store file for an application: $XDG_DATA_HOME/<app>/store.sqlite, or
// ~/.local/share/<app>/store.sqlite when XDG_DATA_HOME is unset or not absolute.
std::string defaultStorePath(std::string_view appName);

}  // namespace engine
