#pragma once
// Internal to the store: the few SQLite helpers its reading side (StoreFile) and its writing
// side (SqliteStore) share. Keys and values are always bound parameters.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/store/Store.h"

namespace engine::store_detail {

// Every entry of a store, sorted by key bytes (SQLite's BINARY collation).
using Values = std::map<std::string, Store::Value, std::less<>>;
// The replays kept beside the keys, by name (engine::Store::replays()).
using Replays = std::map<std::string, std::string, std::less<>>;

// Closes a connection; finalizes nothing (callers finalize their statements first).
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// The key table and the statements on it.
inline constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
inline constexpr const char* kPut =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
inline constexpr const char* kAll = "SELECT key, value FROM kv ORDER BY key";
// The replays' table, made with the first replay kept: a store that never kept one is the file
// it was.
inline constexpr const char* kCreateReplays =
    "CREATE TABLE IF NOT EXISTS replays(name TEXT PRIMARY KEY NOT NULL, code TEXT NOT NULL) WITHOUT ROWID";
inline constexpr const char* kAllReplays = "SELECT name, code FROM replays ORDER BY name";
inline constexpr const char* kPutReplay =
    "INSERT INTO replays(name, code) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET code = excluded.code";
inline constexpr const char* kDropReplay = "DELETE FROM replays WHERE name = ?1";

// Opens `name` with `flags` (extended result codes on, `busyMs` of waiting on locks); `out`
// holds the connection even when the open failed, for its error message.
int openDb(const std::string& name, int flags, DbPtr& out, int busyMs);

// A file name that SQLite could take for a URI, made plainly relative.
std::string fileNameFor(const std::string& path);

// What went wrong, in one line: SQLite's words, and the system's when it gave a reason.
std::string errorOf(sqlite3* db, int rc);

StmtPtr prepare(sqlite3* db, const char* sql, int& rc);

// Runs a statement that gives at most one row of one column, as text and as a number.
int queryOne(sqlite3* db, const char* sql, std::string* text = nullptr, sqlite3_int64* number = nullptr);

// The value in column `col` of the current row; false for one that is neither an int32 integer
// nor a text (those read as defaults, like a missing key).
bool readValue(sqlite3_stmt* s, int col, Store::Value& out);

// Binds bytes as a TEXT, as given (quotes, NULs, any bytes); an empty view binds "", not NULL.
int bindText(sqlite3_stmt* s, int index, std::string_view text, void (*lifetime)(void*));

// Errors that may pass: the system's (I/O, no descriptor, no memory, no permission, a full
// disk) and other programs' locks. They say nothing about the file.
bool mayPass(int rc);
// Any other error SQLite gives while reading a file comes from what the file holds.
bool isDamage(int rc);

// The disk (or the user's quota) is full.
bool isNoSpace(sqlite3* db, int rc);

bool fileExists(const std::string& path);

std::string oneLine(std::string s);

}  // namespace engine::store_detail
