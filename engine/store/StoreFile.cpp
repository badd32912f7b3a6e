// Reading a store file without changing it (detail/StoreFile.h).
//
// SQLite is given the least intrusive way to look that works: the file alone when it has no
// -wal or -journal (no locks, nothing made), the -wal through its -shm when that is a sound
// index (nothing written), else a plain read-only connection. Where reading would need a change
// (a hot journal rolled back, a -wal's index rebuilt) or another program's lock stands in the
// way, the files are copied, the copy is read as any program would read it, and the copy goes.
#include "engine/store/detail/StoreFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace engine::store_detail {

namespace {

// Waiting on a lock while looking: short, the start of the game waits on it.
constexpr int kLookBusyMs = 200;

// "file:" URI for `path` with query `params` (for the read-only ways of looking at a file).
std::string uriFor(const std::string& path, const char* params) {
    std::error_code ec;
    std::string abs = std::filesystem::absolute(path, ec).string();
    if (ec) abs = path;
    std::string uri = "file://";
    for (unsigned char c : abs) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "?" + params;
}

// The ways to look at a file without writing to it, least intrusive first.
enum class Look {
    Immutable,    // no -wal, no -journal: read the file alone, no locks, no -shm made
    ReadOnlyShm,  // a -wal and a -shm: use the -shm without writing it
    ReadOnly,     // a plain read-only connection (may make or update the -shm index)
    ReadWrite,    // a copy with a hot journal or a -wal to recover: as any program would
};

// SQLite's checksum over `n` bytes (a multiple of 8) of 32-bit words, big-endian or native,
// going on from (s1, s2).
void walChecksum(const unsigned char* p, std::size_t n, bool bigEndian, std::uint32_t& s1, std::uint32_t& s2) {
    auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        if (bigEndian) {
            w = (std::uint32_t{p[at]} << 24) | (std::uint32_t{p[at + 1]} << 16) | (std::uint32_t{p[at + 2]} << 8) |
                p[at + 3];
        } else {
            std::memcpy(&w, p + at, 4);
        }
        return w;
    };
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        s1 += word(i) + s2;
        s2 += word(i + 4) + s1;
    }
}

// Whether the -shm is a sound index of the -wal beside it, one that SQLite can read without
// changing it. Anything else (a -shm cut short, torn or of other bytes, one that indexes
// frames beyond the end of the -wal, frames that do not check out or another -wal, as a -wal
// cut short or files copied at different moments leave it) makes a read-only look at the -shm
// retry for ten seconds before SQLite gives up.
bool shmIsSoundIndex(const std::string& path) {
    constexpr std::uint64_t kRegion = 32768;        // the -shm grows by regions of this size
    constexpr std::uint64_t kFramesInFirst = 4062;  // frames indexed by the first region
    constexpr std::uint64_t kFramesInOthers = 4096;
    std::error_code ec;
    const std::uint64_t shmSize = std::filesystem::file_size(path + "-shm", ec);
    if (ec || shmSize < kRegion || shmSize % kRegion != 0) return false;
    // The header: two equal copies of 48 bytes in native byte order, the first 40 bytes of
    // each under a checksum.
    std::uint32_t h[24] = {};
    std::ifstream shm(path + "-shm", std::ios::binary);
    if (!shm.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, h + 12, 48) != 0) return false;
    std::uint32_t s1 = 0, s2 = 0;
    for (int i = 0; i < 10; i += 2) {
        s1 += h[i] + s2;
        s2 += h[i + 1] + s1;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(h);
    if (s1 != h[10] || s2 != h[11] || bytes[12] == 0) return false;  // bytes[12]: initialised
    const std::uint64_t frames = h[4];
    if (frames == 0) return true;
    const std::uint64_t regions = frames <= kFramesInFirst ? 1 : 2 + (frames - kFramesInFirst - 1) / kFramesInOthers;
    if (shmSize < regions * kRegion) return false;
    // The salts it holds are those of the -wal's header (the same 8 bytes), and the frames it
    // indexes are all in the -wal.
    std::uint16_t pageCode = 0;
    std::memcpy(&pageCode, bytes + 14, 2);
    const std::uint64_t pageSize = pageCode == 1 ? 65536 : pageCode;
    const std::uint64_t walSize = std::filesystem::file_size(path + "-wal", ec);
    if (ec || pageSize < 512 || walSize < 32 + frames * (24 + pageSize)) return false;
    std::vector<unsigned char> wal(static_cast<std::size_t>(32 + frames * (24 + pageSize)));
    std::ifstream walIn(path + "-wal", std::ios::binary);
    if (!walIn.read(reinterpret_cast<char*>(wal.data()), static_cast<std::streamsize>(wal.size())) ||
        std::memcmp(bytes + 32, wal.data() + 16, 8) != 0)
        return false;
    // The -wal's header and every frame it indexes check out, ending at the checksum it holds:
    // a reader of the index reads them so, and retries on any that does not.
    auto big32 = [&](std::size_t at) {
        return (std::uint32_t{wal[at]} << 24) | (std::uint32_t{wal[at + 1]} << 16) | (std::uint32_t{wal[at + 2]} << 8) |
               wal[at + 3];
    };
    const std::uint32_t magic = big32(0);
    if ((magic & ~1u) != 0x377f0682u || big32(8) != pageSize) return false;
    const bool bigEndian = (magic & 1) != 0;
    s1 = s2 = 0;
    walChecksum(wal.data(), 24, bigEndian, s1, s2);
    if (s1 != big32(24) || s2 != big32(28)) return false;
    for (std::uint64_t f = 0; f < frames; ++f) {
        const std::size_t at = static_cast<std::size_t>(32 + f * (24 + pageSize));
        if (std::memcmp(wal.data() + at + 8, wal.data() + 16, 8) != 0) return false;
        walChecksum(wal.data() + at, 8, bigEndian, s1, s2);
        walChecksum(wal.data() + at + 24, static_cast<std::size_t>(pageSize), bigEndian, s1, s2);
        if (s1 != big32(at + 16) || s2 != big32(at + 20)) return false;
    }
    return std::memcmp(bytes + 24, &s1, 4) == 0 && std::memcmp(bytes + 28, &s2, 4) == 0;
}

std::vector<Look> looksFor(const std::string& path) {
    const bool wal = fileExists(path + "-wal"), shm = fileExists(path + "-shm");
    const bool journal = fileExists(path + "-journal");
    std::vector<Look> looks;
    if (!wal && !journal) looks.push_back(Look::Immutable);
    if (wal && shm && shmIsSoundIndex(path)) looks.push_back(Look::ReadOnlyShm);
    looks.push_back(Look::ReadOnly);
    return looks;
}

int openToLook(const std::string& path, Look look, DbPtr& db) {
    int rc;
    switch (look) {
        case Look::Immutable:
            rc = openDb(uriFor(path, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db, kLookBusyMs);
            break;
        case Look::ReadOnlyShm:
            rc =
                openDb(uriFor(path, "mode=ro&readonly_shm=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db, kLookBusyMs);
            break;
        case Look::ReadOnly:
            rc = openDb(fileNameFor(path), SQLITE_OPEN_READONLY, db, kLookBusyMs);
            break;
        case Look::ReadWrite:
        default:
            rc = openDb(fileNameFor(path), SQLITE_OPEN_READWRITE, db, kLookBusyMs);
            break;
    }
    // Looking changes nothing: no checkpoint on close.
    if (db) sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return rc;
}

Reading damaged(std::string reason) { return {Reading::Outcome::Damaged, oneLine(std::move(reason)), {}, {}}; }
Reading failed(std::string reason) { return {Reading::Outcome::Failed, oneLine(std::move(reason)), {}, {}}; }

// What a failed SQLite call says about the file: an error that may pass says nothing; any
// other comes from what the file holds.
Reading fromError(sqlite3* db, int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
            return damaged("is not a SQLite database");
        case SQLITE_CORRUPT:
            return damaged("is damaged (" + errorOf(db, rc) + ")");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return failed("is locked by another program (" + errorOf(db, rc) + ")");
        default:
            if (mayPass(rc)) return failed("cannot be read (" + errorOf(db, rc) + ")");
            return damaged("cannot be used (" + errorOf(db, rc) + ")");
    }
}

// Reads every entry of the kv table; SQLITE_OK when all were read.
int readEntries(sqlite3* db, Values& out) {
    int rc = SQLITE_OK;
    StmtPtr s = prepare(db, kAll, rc);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Store::Value v;
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        if (readValue(s.get(), 1, v))
            out.emplace(std::string(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0))),
                        std::move(v));
        rc = SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The replays kept beside the keys; a file without their table has none. They are not the
// player's progress: a table that cannot be read gives what could be read of it.
void readReplays(sqlite3* db, Replays& out) {
    int rc = SQLITE_OK;
    StmtPtr s = prepare(db, kAllReplays, rc);
    while (rc == SQLITE_OK && sqlite3_step(s.get()) == SQLITE_ROW) {
        auto text = [&s](int column) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column));
            return std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), column)));
        };
        out.emplace(text(0), text(1));
    }
}

// One look at the file. `rc` is SQLITE_OK when the look came to a verdict, else the error that
// ended it (the Reading then says what it means).
Reading readWith(const std::string& path, std::int32_t applicationId, Look look, int& rc) {
    DbPtr db;
    rc = openToLook(path, look, db);
    sqlite3_int64 appId = 0;
    if (rc == SQLITE_OK) rc = queryOne(db.get(), "PRAGMA application_id", nullptr, &appId);
    // The full check: quick_check passes a table whose keys are out of order, where look-ups
    // then find the wrong entries. A store is small, so it costs next to nothing.
    std::string check;
    if (rc == SQLITE_OK) rc = queryOne(db.get(), "PRAGMA integrity_check(1)", &check);
    if (rc != SQLITE_OK) return fromError(db.get(), rc);
    if (check != "ok") return damaged("is damaged (integrity_check: " + check + ")");

    const auto id = static_cast<std::uint32_t>(appId);
    if (id != 0 && id != static_cast<std::uint32_t>(applicationId)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(id));
        return damaged(std::string("belongs to another program (application_id ") + hex + ")");
    }
    // A fresh database has no tables yet. A store has the kv table with a key column that is
    // its primary key and a value column: a later version's added columns and tables are
    // left as they are, and the game reads and writes through the two it knows.
    sqlite3_int64 objects = 0;
    rc = queryOne(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, &objects);
    if (rc != SQLITE_OK) return fromError(db.get(), rc);
    if (objects == 0) return {};
    bool keyIsPrimary = false, hasValue = false;
    int otherKeys = 0;
    {
        StmtPtr s = prepare(db.get(), "SELECT name, pk FROM pragma_table_info('kv')", rc);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            const std::string_view name = n ? n : "";
            const int pk = sqlite3_column_int(s.get(), 1);
            keyIsPrimary = keyIsPrimary || (name == "key" && pk == 1);
            hasValue = hasValue || name == "value";
            otherKeys += name != "key" && pk > 0;
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK) return fromError(db.get(), rc);
    }
    if (!keyIsPrimary && !hasValue) {
        sqlite3_int64 tables = 0;
        rc = queryOne(db.get(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'kv'", nullptr,
                      &tables);
        if (rc != SQLITE_OK) return fromError(db.get(), rc);
        if (tables == 0) return damaged("is a database of another program (it has tables but no kv table)");
    }
    if (!keyIsPrimary || !hasValue || otherKeys > 0)
        return damaged("is a database of another program (its kv table has no key and value columns)");
    Reading r;
    rc = readEntries(db.get(), r.entries);
    if (rc != SQLITE_OK) return fromError(db.get(), rc);
    readReplays(db.get(), r.replays);
    return r;
}

// What identifies a file's content for a copy: gone, replaced or written meanwhile shows.
struct Stamp {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Reads a copy of the file with its -journal and -wal, taken while none of them changed (a
// writer's journal and -wal are copied before the file they protect), as any program would
// read it: a hot journal rolled back, a -wal recovered. The copy goes afterwards.
Reading readCopy(const std::string& path, std::int32_t applicationId, const Reading& why) {
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "store-look-XXXXXX").string();
    if (ec || ::mkdtemp(folder.data()) == nullptr)
        return failed(why.reason + " and cannot be copied to be read (" + std::strerror(errno) + ")");
    const std::string copy = folder + "/store.sqlite";
    const char* const order[] = {"-journal", "-wal", ""};
    Reading r = failed(why.reason + " and kept changing while it was copied");
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::vector<Stamp> before;
        bool copied = true;
        for (const char* suffix : order) {
            before.push_back(stampOf(path + suffix));
            std::filesystem::remove(copy + suffix, ec);
            if (copied && before.back().present) copied = std::filesystem::copy_file(path + suffix, copy + suffix, ec);
        }
        if (!copied) {
            r = failed(why.reason + " and cannot be copied to be read (" + ec.message() + ")");
            break;
        }
        bool steady = true;
        for (std::size_t i = 0; i < before.size(); ++i) steady = steady && stampOf(path + order[i]) == before[i];
        if (!steady) continue;
        int rc = SQLITE_OK;
        r = readWith(copy, applicationId, Look::ReadWrite, rc);
        break;
    }
    std::filesystem::remove_all(folder, ec);
    return r;
}

// Our own look at the first bytes: a file that is no database at all is told apart without
// SQLite touching it or its -wal and -shm files.
std::optional<Reading> fromHeader(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failed(std::string("cannot be read (") + std::strerror(errno) + ")");
    unsigned char head[20] = {};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(sizeof head)) {
        const ssize_t n = ::read(fd, head + got, sizeof head - static_cast<std::size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return failed(std::string("cannot be read (") + std::strerror(e) + ")");
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    if (got < 16 || std::memcmp(head, "SQLite format 3", 16) != 0) return damaged("is not a SQLite database");
    // The file format versions (1 rollback journal, 2 WAL): SQLite only reads a file of a
    // higher write version and refuses one of a higher read version. Such a file could never
    // take the game's progress, however writable it is.
    const int writeVersion = head[18], readVersion = head[19];
    if (got == sizeof head && (writeVersion < 1 || writeVersion > 2 || readVersion < 1 || readVersion > 2)) {
        return damaged("is of a SQLite file format this game cannot write (versions " + std::to_string(writeVersion) +
                       " and " + std::to_string(readVersion) + ")");
    }
    return std::nullopt;
}

bool needsCopy(int rc) {
    return rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY || (rc & 0xff) == SQLITE_BUSY ||
           (rc & 0xff) == SQLITE_LOCKED;
}

}  // namespace

Reading readStoreFile(const std::string& path, std::int32_t applicationId) {
    if (auto r = fromHeader(path)) return *r;
    const bool hadWal = fileExists(path + "-wal"), hadShm = fileExists(path + "-shm");
    Reading r;
    int rc = SQLITE_OK;
    if (hadWal && hadShm && !shmIsSoundIndex(path)) {
        // Reading through that index needs it rebuilt, which would change it.
        r = failed("needs recovery");
        rc = SQLITE_READONLY_RECOVERY;
    } else {
        for (Look look : looksFor(path)) {
            r = readWith(path, applicationId, look, rc);
            // A damage seen without taking locks may be a writer's half-done change: it counts
            // once a look that takes them sees it too.
            if (rc == SQLITE_OK && r.outcome == Reading::Outcome::Damaged && look == Look::Immutable) {
                int again = SQLITE_OK;
                Reading confirmed = readWith(path, applicationId, Look::ReadOnly, again);
                if (again == SQLITE_OK || isDamage(again) || needsCopy(again)) {
                    r = std::move(confirmed);
                    rc = again;
                }
            }
            if (rc == SQLITE_OK || isDamage(rc) || needsCopy(rc)) break;
        }
    }
    if (needsCopy(rc)) r = readCopy(path, applicationId, r);
    if (r.outcome == Reading::Outcome::Damaged) {
        // What looking made (an empty -wal, a -shm index) goes; what was there is kept.
        for (auto [suffix, had] : {std::pair{"-wal", hadWal}, std::pair{"-shm", hadShm}}) {
            std::error_code ec;
            if (!had) std::filesystem::remove(path + suffix, ec);
        }
    }
    return r;
}

}  // namespace engine::store_detail
