// openStore(): takes the store file for this process, reads it, moves a file proven unusable
// aside (never overwriting anything, never moving what is not a regular file) and falls back to
// a memory store when no file can be had or read.
#include "engine/store/Store.h"

#include "engine/store/detail/SqliteStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/core/Format.h"
#include "engine/store/detail/Faults.h"

namespace engine {

namespace {

using store_detail::FileLock;
using store_detail::Reading;

const char* const kSidecars[] = {"-wal", "-shm", "-journal"};

void tell(Sink& diag, const std::string& line) {
    diag << line << "\n";
    diag.flush();
}

constexpr const char* kNotKept = "progress will not be kept this session";

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Renames `from` to `to` unless `to` exists; errno tells why not.
bool renameNoReplace(const std::string& from, const std::string& to) {
#if defined(__GLIBC__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
        // The file system cannot do it atomically: check, then rename.
#endif
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Moves `path` and its -wal, -shm and -journal files to `<path>.damaged-<time>[-N]` (same
// suffix for all), a name none of which exists yet. On failure `error` says why; nothing has
// been overwritten either way.
bool moveAside(const std::string& path, std::string& dest, std::string& sidecars, std::string& error) {
    const std::string base = path + ".damaged-" + timestamp();
    for (int n = 1; n < 1000; ++n) {
        const std::string cand = n == 1 ? base : base + "-" + std::to_string(n);
        bool taken = exists(cand);
        for (const char* s : kSidecars) taken = taken || exists(cand + s);
        if (taken) continue;
        bool movedMain = false;
        if (renameNoReplace(path, cand)) {
            movedMain = true;
        } else if (errno == EEXIST) {
            continue;  // someone took the name just now
        } else if (errno != ENOENT) {
            error = std::strerror(errno);
            return false;
        }
        for (const char* s : kSidecars) {
            if (!exists(path + s)) continue;
            if (!renameNoReplace(path + s, cand + s)) {
                error = std::string("moving its ") + s + " file failed: " + std::strerror(errno);
                if (movedMain) error += "; the file itself is now " + cand;
                return false;
            }
            sidecars += sidecars.empty() ? s : std::string(", ") + s;
        }
        dest = cand;
        return true;
    }
    error = "no free name next to it";
    return false;
}

// The folder that holds `path`, created with its parents when missing.
bool makeParent(const std::string& path, std::string& error) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    if (std::filesystem::is_directory(parent, ec)) return true;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        error = "cannot create folder " + parent.string() + " (" + ec.message() + ")";
        return false;
    }
    return true;
}

std::uintmax_t sizeOf(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return 0;
    return static_cast<std::uintmax_t>(st.st_size);
}

// What is at the path when it is not a regular file (stat follows a symbolic link).
const char* notAFile(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a regular file";
}

// The saved state of a file, read again for a moment when it cannot be read at once: an error
// that may pass (one I/O error, a descriptor or memory that is free again) is not damage.
Reading readPatiently(const std::string& path, std::int32_t applicationId) {
    Reading r = store_detail::readStoreFile(path, applicationId);
    for (int pauseMs : {50, 200}) {
        if (r.outcome != Reading::Outcome::Failed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        r = store_detail::readStoreFile(path, applicationId);
    }
    return r;
}

std::unique_ptr<Store> memoryStoreOf(const store_detail::Values& entries) {
    auto mem = makeMemoryStore();
    for (const auto& [key, value] : entries) {
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            mem->setInt(key, *i);
        } else {
            mem->setText(key, std::get<std::string>(value));
        }
    }
    return mem;
}

// The saved state of a file this process must not write, to play on.
std::unique_ptr<Store> copyOf(const std::string& path, const StoreOwner& owner, const std::string& shown,
                              const std::string& why, Sink& diag) {
    const Reading r = readPatiently(path, owner.applicationId);
    if (r.outcome == Reading::Outcome::Read) {
        tell(diag, "store: " + shown + " " + why + "; playing on a copy of its " + std::to_string(r.entries.size()) +
                       " saved entries, but " + kNotKept);
        return memoryStoreOf(r.entries);
    }
    tell(diag, "store: " + shown + " " + why + " and " + r.reason + "; " + kNotKept);
    return makeMemoryStore();
}

// A fresh store in place of a file moved aside: a new file at the path, locked anew.
std::unique_ptr<Store> freshStore(const std::string& path, const StoreOwner& owner, const std::string& moved,
                                  Sink& diag) {
    FileLock lock;
    std::string why;
    switch (lock.take(path, why)) {
        case FileLock::Result::Taken:
            tell(diag, moved + " and started a fresh store");
            return store_detail::openSqliteStore(path, owner.applicationId, std::move(lock), {}, {});
        case FileLock::Result::Held:
            tell(diag, moved + ", but another copy of the game has just started a fresh store there; " + kNotKept);
            return makeMemoryStore();
        default:
            tell(diag, moved + ", but cannot create a fresh store there (" + why + "); " + kNotKept);
            return makeMemoryStore();
    }
}

}  // namespace

std::unique_ptr<Store> openStore(const std::string& path, const StoreOwner& owner, Sink& diag) {
    if (path == ":memory:") return makeMemoryStore();
    if (path.empty()) {
        tell(diag, std::string("store: no store file named; ") + kNotKept);
        return makeMemoryStore();
    }
    store_detail::installFaultsFromEnvironment(owner.faultsVariable);
    const std::string shown = withControlsEscaped(path);
    std::string error;
    if (!makeParent(path, error)) {
        tell(diag, "store: " + withControlsEscaped(error) + "; " + kNotKept);
        return makeMemoryStore();
    }

    // What is at the path now. Only a regular file can be the game's: anything else (the
    // player's folder, a device, a FIFO) is left exactly as it is.
    struct stat st;
    const bool present = ::stat(path.c_str(), &st) == 0;
    if (!present && errno != ENOENT) {
        tell(diag, "store: cannot reach " + shown + " (" + std::strerror(errno) + "); " + kNotKept);
        return makeMemoryStore();
    }
    if (present && !S_ISREG(st.st_mode)) {
        tell(diag, "store: " + shown + " is " + notAFile(st) + ", not a store file; left it as it is; " + kNotKept);
        return makeMemoryStore();
    }
    // SQLite would delete a -wal next to an empty database: its bytes are kept instead.
    std::string problem;
    if ((!present || st.st_size == 0) && sizeOf(path + "-wal") > 0)
        problem = present ? "is empty but has a -wal file" : "is missing but its -wal file is there";

    // One game per store: a second copy plays on what the first has saved and keeps nothing,
    // so that it never writes over the first one's progress.
    FileLock lock;
    std::string why;
    switch (lock.take(path, why)) {
        case FileLock::Result::Taken:
            break;
        case FileLock::Result::Held:
            return copyOf(path, owner, shown, "is in use by another copy of the game", diag);
        default:
            if (!present) {
                tell(diag, "store: cannot create " + shown + " (" + why + "); " + kNotKept);
                return makeMemoryStore();
            }
            if (::access(path.c_str(), R_OK) != 0) {
                tell(diag, "store: " + shown + " cannot be read (" + why + "); left it as it is; " + kNotKept);
                return makeMemoryStore();
            }
            return copyOf(path, owner, shown, "cannot be locked for this copy of the game alone (" + why + ")", diag);
    }

    store_detail::Values saved;
    store_detail::Replays replays;
    if (problem.empty() && present && st.st_size > 0) {
        Reading r = readPatiently(path, owner.applicationId);
        switch (r.outcome) {
            case Reading::Outcome::Read:
                saved = std::move(r.entries);
                replays = std::move(r.replays);
                break;
            case Reading::Outcome::Damaged:
                problem = r.reason;
                break;
            case Reading::Outcome::Failed:
                tell(diag, "store: " + shown + " " + r.reason + "; left it as it is; " + kNotKept);
                return makeMemoryStore();
        }
    }
    if (!problem.empty()) {
        std::string dest, sidecars;
        if (!moveAside(path, dest, sidecars, error)) {
            tell(diag,
                 "store: " + shown + " " + problem + " and could not be moved aside (" + error + "); " + kNotKept);
            return makeMemoryStore();
        }
        return freshStore(path, owner,
                          "store: " + shown + " " + problem + "; moved it" +
                              (sidecars.empty() ? "" : " with its " + sidecars + " files") + " to " +
                              withControlsEscaped(dest),
                          diag);
    }
    return store_detail::openSqliteStore(path, owner.applicationId, std::move(lock), std::move(saved),
                                         std::move(replays));
}

}  // namespace engine
