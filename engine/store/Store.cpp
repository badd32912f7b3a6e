// openStore(): finds a usable store file or makes one, moving an unusable file aside (never
// overwriting anything) and falling back to a memory store when no file can be had.
#include "engine/store/Store.h"

#include "engine/store/detail/SqliteStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <system_error>

#if defined(__linux__)
#include <fcntl.h>  // AT_FDCWD
#endif

namespace engine {

namespace {

using store_detail::Inspection;

const char* const kSidecars[] = {"-wal", "-shm", "-journal"};

void tell(std::ostream& diag, const std::string& line) { diag << line << std::endl; }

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

}  // namespace

std::unique_ptr<Store> openStore(const std::string& path, std::ostream& diag) {
    if (path == ":memory:") return makeMemoryStore();
    if (path.empty()) {
        tell(diag, std::string("store: no store file named; ") + kNotKept);
        return makeMemoryStore();
    }
    std::string error;
    if (!makeParent(path, error)) {
        tell(diag, "store: " + error + "; " + kNotKept);
        return makeMemoryStore();
    }

    // What is at the path now, and what is wrong with it.
    std::string problem;
    struct stat st;
    const bool present = ::stat(path.c_str(), &st) == 0;
    if (!present && errno != ENOENT) {
        tell(diag, "store: cannot reach " + path + " (" + std::strerror(errno) + "); " + kNotKept);
        return makeMemoryStore();
    }
    if (present && S_ISDIR(st.st_mode)) {
        problem = "is a directory, not a store file";
    } else if (present && !S_ISREG(st.st_mode)) {
        problem = "is not a regular file";
    } else if ((!present || st.st_size == 0) && sizeOf(path + "-wal") > 0) {
        // SQLite would delete a -wal next to an empty database: keep its bytes instead.
        problem = present ? "is empty but has a -wal file" : "is missing but its -wal file is there";
    } else if (present && st.st_size > 0) {
        const Inspection found = store_detail::inspectStoreFile(path);
        if (found.verdict == Inspection::Verdict::Unsure) {
            tell(diag, "store: " + path + " " + found.reason + "; left it alone; " + kNotKept);
            return makeMemoryStore();
        }
        if (found.verdict == Inspection::Verdict::Unusable) problem = found.reason;
    }

    if (!problem.empty()) {
        std::string dest, sidecars;
        if (!moveAside(path, dest, sidecars, error)) {
            tell(diag, "store: " + path + " " + problem + " and could not be moved aside (" + error + "); " + kNotKept);
            return makeMemoryStore();
        }
        const std::string moved = "store: " + path + " " + problem + "; moved it" +
                                  (sidecars.empty() ? "" : " with its " + sidecars + " files") + " to " + dest;
        std::string why;
        if (auto s = store_detail::openSqliteStore(path, why)) {
            tell(diag, moved + " and started a fresh store");
            return s;
        }
        tell(diag, moved + ", but cannot create a fresh store there (" + why + "); " + kNotKept);
        return makeMemoryStore();
    }

    std::string why;
    if (auto s = store_detail::openSqliteStore(path, why)) return s;
    if (present) {
        // A valid store that cannot be written (read-only file or folder, disk full): its data
        // is readable, so play on a copy and leave the file as it is.
        std::string readWhy;
        if (auto mem = store_detail::copyStoreFileToMemory(path, readWhy)) {
            tell(diag, "store: " + path + " cannot be written (" + why + "); playing on a copy of its " +
                           std::to_string(mem->entries().size()) + " saved entries, but " + kNotKept);
            return mem;
        }
        tell(diag, "store: " + path + " cannot be written (" + why + ") nor read (" + readWhy + "); " + kNotKept);
        return makeMemoryStore();
    }
    tell(diag, "store: cannot create " + path + " (" + why + "); " + kNotKept);
    return makeMemoryStore();
}

std::string defaultStorePath(std::string_view appName) {
    const std::string app(appName);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/" + app + "/store.sqlite";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/" + app + "/store.sqlite";
    return "./" + app + "-store.sqlite";
}

}  // namespace engine
