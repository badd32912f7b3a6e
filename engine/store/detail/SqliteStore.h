#pragma once
// Internal to the store: the SQLite-backed Store, the lock that keeps a store file to one
// process, and the checks openStore() runs on a file. Callers use engine/store/Store.h; this
// header is for the store wing and its tests.
#include "engine/store/Store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::store_detail {

// An exclusive lock (flock) on "<store path>.lock", held while the object lives. The kernel
// releases it when the process ends, however it ends; the lock file itself stays (an empty
// file: removing it would let two processes lock two different files of the same name).
class FileLock {
public:
    enum class Result {
        Taken,     // ours until this object goes
        Held,      // another process holds it
        Unusable,  // no lock file can be had here (read-only folder, ...): go on without
    };
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    Result take(const std::string& storePath);

private:
    int fd_ = -1;
};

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
// of ours, its files marked with `applicationId`. `path` must name an existing regular file.
Inspection inspectStoreFile(const std::string& path, std::int32_t applicationId);

// Why a store file could not be opened for writing.
struct OpenFailure {
    std::string why;       // one phrase
    bool noSpace = false;  // the disk (or the user's quota) is full: it may work later
};

// Opens (creating when missing) the store file at `path` read-write in WAL mode, marking a new
// file with `applicationId`; the store takes `lock` over and holds it while it is open. Returns null (`lock` left as it
// is) and fills `failure` when the file cannot be used for writing (read-only file or folder, disk full, ...); a failed
// try removes the -wal and -shm files it made.
std::unique_ptr<Store> openSqliteStore(const std::string& path, std::int32_t applicationId, FileLock& lock,
                                       OpenFailure& failure);

// A store over the file at `path` that cannot be written yet for want of space: it reads
// `saved` (the file's entries, read beforehand), keeps every write, and opens the file for
// writing as soon as there is room (at a write, or at retry()), writing them then. It takes
// `lock` over.
std::unique_ptr<Store> waitingSqliteStore(const std::string& path, std::int32_t applicationId, FileLock& lock,
                                          std::vector<std::pair<std::string, Store::Value>> saved);

// Reads every entry of a valid store file into a memory store (for read-only files). Returns
// null and sets `why` when the file cannot be read.
std::unique_ptr<Store> copyStoreFileToMemory(const std::string& path, std::string& why);

// The plain line that tells the player why progress cannot be saved.
std::string cannotSaveLine(bool noSpace, const std::string& path, const std::string& why);
inline constexpr const char* kSavedAgainLine = "progress is saved again";

}  // namespace engine::store_detail
