#pragma once
// Internal to the store: the SQLite-backed Store and the checks openStore() runs on a file.
// Callers use engine/store/Store.h; this header is for the store wing and its tests.
#include "engine/store/Store.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine::store_detail {

// Marks our files (PRAGMA application_id): "FlW1".
inline constexpr std::int32_t kApplicationId = 0x466C5731;

// What a look at an existing store file found.
struct Inspection {
    enum class Verdict {
        Usable,    // a store of ours (or an empty database): open it read-write
        Unusable,  // not a database, damaged, of another program: move it aside
        Unsure,    // could not tell (busy, out of memory): leave it alone
    };
    Verdict verdict = Verdict::Usable;
    std::string reason;  // for Unusable / Unsure: one phrase, no newline
};

// Opens `path` read-only, without changing any of its bytes, and tells whether it is a store
// of ours. `path` must name an existing regular file.
Inspection inspectStoreFile(const std::string& path);

// Opens (creating when missing) the store file at `path` read-write in WAL mode. Returns null
// and sets `why` (one phrase) when the file cannot be used for writing (read-only file or
// folder, disk full, ...).
std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& why);

// Reads every entry of a valid store file into a memory store (for read-only files). Returns
// null and sets `why` when the file cannot be read.
std::unique_ptr<Store> copyStoreFileToMemory(const std::string& path, std::string& why);

}  // namespace engine::store_detail
