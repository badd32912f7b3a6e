#pragma once
// A store file as the tests look at it from outside the game: its bytes (and bytes of noise to
// damage it with), and the entries SQLite itself reads from it (looked at on a copy, so that
// the look changes nothing).
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace testing_support {

inline std::string readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// `n` bytes of noise, the same for the same seed: what a damaged or foreign file may hold.
inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// Every entry of the store at `path` (with its -wal, -shm and -journal), read from a copy (in
// `lookDir`, or beside it); an object without entries when there is none. `integrity` receives
// SQLite's integrity_check.
inline nlohmann::json readableEntries(const std::string& path, std::string* integrity = nullptr,
                                      const std::string& lookDir = {}) {
    namespace fs = std::filesystem;
    const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};
    const std::string copy = (lookDir.empty() ? path : lookDir + "/store") + ".look";
    for (const char* suffix : suffixes) {
        if (fs::exists(path + suffix)) writeBytes(copy + suffix, readBytes(path + suffix));
    }
    nlohmann::json out = nlohmann::json::object();
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(copy.c_str(), &db) == SQLITE_OK && integrity != nullptr &&
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        *integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    st = nullptr;
    if (db != nullptr && sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
                out[key] = sqlite3_column_int(st, 1);
            } else {
                out[key] = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    for (const char* suffix : suffixes) fs::remove(copy + suffix);
    return out;
}

}  // namespace testing_support
