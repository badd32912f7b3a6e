// openStore(): takes the store file for this process, finds it usable or makes one, moving an
// unusable file aside (never overwriting anything, never moving what is not a regular file) and
// falling back to a memory store when no file can be had.
#include "engine/store/Store.h"

#include "engine/store/detail/SqliteStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/core/Format.h"
#include "engine/store/detail/Faults.h"

namespace engine {

namespace {

using store_detail::FileLock;
using store_detail::Inspection;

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

// The saved state of a file this process cannot write now, to play on.
std::unique_ptr<Store> copyOf(const std::string& path, const std::string& shown, const std::string& why, Sink& diag) {
    std::string readWhy;
    if (auto mem = store_detail::copyStoreFileToMemory(path, readWhy)) {
        tell(diag, "store: " + shown + " " + why + "; playing on a copy of its " +
                       std::to_string(mem->entries().size()) + " saved entries, but " + kNotKept);
        return mem;
    }
    tell(diag, "store: " + shown + " " + why + " and cannot be read (" + readWhy + "); " + kNotKept);
    return makeMemoryStore();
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

    // One game per store: a second copy plays on what the first has saved and keeps nothing,
    // so that it never writes over the first one's progress.
    FileLock lock;
    if (lock.take(path) == FileLock::Result::Held) {
        return copyOf(path, shown, "is in use by another copy of the game", diag);
    }

    std::string problem;
    if ((!present || st.st_size == 0) && sizeOf(path + "-wal") > 0) {
        // SQLite would delete a -wal next to an empty database: keep its bytes instead.
        problem = present ? "is empty but has a -wal file" : "is missing but its -wal file is there";
    } else if (present && st.st_size > 0) {
        const Inspection found = store_detail::inspectStoreFile(path, owner.applicationId);
        if (found.verdict == Inspection::Verdict::Unsure) {
            tell(diag, "store: " + shown + " " + found.reason + "; left it alone; " + kNotKept);
            return makeMemoryStore();
        }
        if (found.verdict == Inspection::Verdict::Unusable) problem = found.reason;
    }

    if (!problem.empty()) {
        std::string dest, sidecars;
        if (!moveAside(path, dest, sidecars, error)) {
            tell(diag,
                 "store: " + shown + " " + problem + " and could not be moved aside (" + error + "); " + kNotKept);
            return makeMemoryStore();
        }
        const std::string moved = "store: " + shown + " " + problem + "; moved it" +
                                  (sidecars.empty() ? "" : " with its " + sidecars + " files") + " to " +
                                  withControlsEscaped(dest);
        store_detail::OpenFailure failure;
        if (auto s = store_detail::openSqliteStore(path, owner.applicationId, lock, failure)) {
            tell(diag, moved + " and started a fresh store");
            return s;
        }
        tell(diag, moved + ", but cannot create a fresh store there (" + failure.why + "); " + kNotKept);
        return makeMemoryStore();
    }

    store_detail::OpenFailure failure;
    if (auto s = store_detail::openSqliteStore(path, owner.applicationId, lock, failure)) return s;
    if (failure.noSpace) {
        // A full disk: play on what the file holds, and save it all once there is room.
        std::vector<std::pair<std::string, Store::Value>> saved;
        std::string readWhy;
        if (present && st.st_size > 0) {
            auto mem = store_detail::copyStoreFileToMemory(path, readWhy);
            if (!mem) {
                tell(diag, "store: " + shown + " cannot be written (" + failure.why + ") nor read (" + readWhy + "); " +
                               kNotKept);
                return makeMemoryStore();
            }
            saved = mem->entries();
        }
        tell(diag, store_detail::cannotSaveLine(true, path, failure.why));
        return store_detail::waitingSqliteStore(path, owner.applicationId, lock, std::move(saved));
    }
    if (present) {
        // A valid store that cannot be written (read-only file or folder): its data is
        // readable, so play on a copy and leave the file as it is.
        return copyOf(path, shown, "cannot be written (" + failure.why + ")", diag);
    }
    tell(diag, "store: cannot create " + shown + " (" + failure.why + "); " + kNotKept);
    return makeMemoryStore();
}

namespace store_detail {

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::Result FileLock::take(const std::string& storePath) {
    // Never followed through a link, never a child's to keep (an outside link's browser
    // would hold the lock past the game's end).
    const int fd = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return Result::Unusable;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? Result::Held : Result::Unusable;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return Result::Taken;
}

}  // namespace store_detail

std::string defaultStorePath(std::string_view appName) {
    const std::string app(appName);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/" + app + "/store.sqlite";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/" + app + "/store.sqlite";
    return "./" + app + "-store.sqlite";
}

}  // namespace engine
