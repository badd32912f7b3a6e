#pragma once
// Internal to the store: the SQLite-backed Store, and the lock that keeps a store file to one
// process. Callers use engine/store/Store.h; this header is for the store wing and its tests.
#include <memory>
#include <string>

#include "engine/store/detail/StoreFile.h"

namespace engine::store_detail {

// One writer per store file: an exclusive flock on the store file itself, held while the object
// lives. Every name the file has (a second hard link, a symbolic link) meets the same lock, and
// there is no lock file beside it to delete or replace. The kernel releases it when the process
// ends, however it ends. The descriptor stays open as long as the object: closing any
// descriptor of a file would drop the locks SQLite holds on it, so the object must outlive every
// SQLite connection to the file.
class FileLock {
public:
    enum class Result {
        Taken,     // ours until this object goes
        Held,      // another process holds it
        Unusable,  // it cannot be had here (`why` says why)
    };
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the file at `path`, creating it (empty: a fresh store) when it is missing.
    Result take(const std::string& path, std::string& why);
    // Whether `path` still names the file this lock is on (not deleted, moved or replaced).
    bool holds(const std::string& path) const;

private:
    int fd_ = -1;
};

// The file store over the regular file at `path`, whose entries were read beforehand (`saved`).
// Reads and writes are served from memory at once; a thread of the store's own saves the
// writes in the order they were made, each player action in one transaction, opening the file
// for writing first. What it cannot save yet (the file cannot be opened for writing or take
// the write: disk full, I/O error, another program's lock, read-only) is kept and tried again at
// the next write and every 3 s, told once when saving stops working and once when it works
// again. A file it makes carries `applicationId`. It takes `lock` over. Throws std::system_error
// when its thread cannot start. `replays` are the file's kept replays: they are saved by the
// same thread in a table of their own, only while the disk has room to spare, and never tried
// again (they are not the player's progress).
std::unique_ptr<Store> openSqliteStore(const std::string& path, std::int32_t applicationId, FileLock lock, Values saved,
                                       Replays replays);

// The plain line that tells the player why progress cannot be saved.
std::string cannotSaveLine(bool noSpace, const std::string& path, const std::string& why);
inline constexpr const char* kSavedAgainLine = "progress is saved again";

}  // namespace engine::store_detail
