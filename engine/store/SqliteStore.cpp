// The file store: one SQLite table `kv(key TEXT PRIMARY KEY, value)` in WAL mode.
//
// - Values use SQLite's dynamic typing: an INTEGER or a TEXT in the same column. A write
//   replaces value and type (an upsert); a read of the other type gives that type's default.
// - A write outside a group is one autocommit statement; the writes of a group are one
//   transaction. In WAL mode with synchronous=NORMAL the commit is in the -wal file (the OS's
//   page cache) when sqlite3_step() returns, so it survives a crash of the process (not a
//   power cut; that is the NORMAL trade-off, made for speed).
// - Statements are prepared once and reused; keys and values are always bound parameters.
// - Checkpoints (copying the -wal back into the file, two fsyncs) run after each commit on a
//   thread of their own, so the -wal stays a few pages long; see Checkpointer.
// - A write that fails at run time (disk full, I/O error) is kept in memory, so that the game
//   still reads what it wrote, and tried again with every value kept, in one transaction, at
//   the next write and every few seconds (retry()). The player is told once that progress
//   cannot be saved and once that it is saved again. A file deleted under us keeps every
//   later value in memory, said once.
#include "engine/store/detail/SqliteStore.h"

#include "engine/core/Format.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine::store_detail {

namespace {

constexpr int kBusyTimeoutMs = 500;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
// The replays kept beside the keys (engine/replay/Shelf.h): never among them.
constexpr const char* kCreateReplaysTable =
    "CREATE TABLE IF NOT EXISTS replays(name TEXT PRIMARY KEY NOT NULL, code TEXT NOT NULL) WITHOUT ROWID";
constexpr const char* kGet = "SELECT value FROM kv WHERE key = ?1";
constexpr const char* kPut =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kAll = "SELECT key, value FROM kv ORDER BY key";

std::string oneLine(std::string s) {
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

std::string errorOf(sqlite3* db, int rc) {
    std::string s = sqlite3_errstr(rc);
    if (db != nullptr) {
        const char* m = sqlite3_errmsg(db);
        if (m != nullptr && s != m) s += std::string(": ") + m;
    }
    return oneLine(s);
}

// Closes a connection; finalizes nothing (callers finalize their statements first).
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// A file name that SQLite could take for a URI is made plainly relative.
std::string fileNameFor(const std::string& path) {
    if (path.rfind("file:", 0) == 0) return "./" + path;
    return path;
}

int openDb(const std::string& name, int flags, DbPtr& out) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    out.reset(raw);  // closed even when the open failed
    if (raw != nullptr) {
        sqlite3_extended_result_codes(raw, 1);
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    }
    return rc;
}

bool fileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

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
    ReadWrite,    // a hot journal to roll back: as any program would, before looking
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
            rc = openDb(uriFor(path, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db);
            break;
        case Look::ReadOnlyShm:
            rc = openDb(uriFor(path, "mode=ro&readonly_shm=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db);
            break;
        case Look::ReadOnly:
            rc = openDb(fileNameFor(path), SQLITE_OPEN_READONLY, db);
            break;
        case Look::ReadWrite:
        default:
            rc = openDb(fileNameFor(path), SQLITE_OPEN_READWRITE, db);
            break;
    }
    if (db) {
        // Looking changes nothing: no checkpoint on close, no trust in the file's schema code.
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
#endif
    }
    return rc;
}

// Errors that say the file is bad, not that this way of looking at it did not work.
bool isVerdict(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_BUSY ||
           primary == SQLITE_LOCKED || primary == SQLITE_NOMEM || primary == SQLITE_INTERRUPT;
}

StmtPtr prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    return StmtPtr(s);
}

// Runs a statement that gives at most one row of one column; `text` receives it as text.
int queryOne(sqlite3* db, const char* sql, std::string* text = nullptr, sqlite3_int64* number = nullptr) {
    int rc = SQLITE_OK;
    StmtPtr s = prepare(db, sql, rc);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        if (text != nullptr) {
            const unsigned char* t = sqlite3_column_text(s.get(), 0);
            *text = t ? reinterpret_cast<const char*>(t) : "";
        }
        if (number != nullptr) *number = sqlite3_column_int64(s.get(), 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads the value in column `col` of the current row into a Store::Value. False for a value
// that is neither an int32 integer nor a text (those read as defaults, like a missing key).
bool readValue(sqlite3_stmt* s, int col, Store::Value& out) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(s, col);
            if (v < INT32_MIN || v > INT32_MAX) return false;
            out = static_cast<std::int32_t>(v);
            return true;
        }
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            out = std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
            return true;
        }
        default:
            return false;
    }
}

// Binds bytes as a TEXT, as given (quotes, NULs, any bytes). An empty view may have no data
// pointer, which SQLite would take for NULL: it binds "" instead.
int bindText(sqlite3_stmt* s, int index, std::string_view text, void (*lifetime)(void*)) {
    return sqlite3_bind_text64(s, index, text.data() ? text.data() : "", text.size(), lifetime, SQLITE_UTF8);
}

int bindKey(sqlite3_stmt* s, std::string_view key) { return bindText(s, 1, key, SQLITE_TRANSIENT); }

// Copies the -wal back into the database file after each commit, on a thread and connection of
// its own, so that the fsyncs of a checkpoint do not stall a write (nor the game's frame). The
// thread starts at the first commit; its passive checkpoints never block a writer. Passes come
// at most every kPause (at once after a write failed): a pass that copied the whole -wal lets
// the next commit start the -wal over, and journal_size_limit then cuts the file back, so the
// -wal of a game's writes, spaced out as they are, stays a few pages long and a small disk
// keeps room to save.
//
// Writes that never pause (or a thread that gets no time) keep adding frames behind the
// passes, and a -wal starts over only once a pass has copied all of it. Past kMaxFrames the
// writer itself checkpoints, as SQLite's own auto-checkpoint does; and a write that finds no
// room makes room first (makeRoom(): the writer checkpoints, which copies everything as nothing
// writes meanwhile, so that the next try starts the -wal over in the space it has).
class Checkpointer {
public:
    explicit Checkpointer(std::string path) : path_(std::move(path)) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    // Called after each commit with the number of frames in the -wal.
    void committed(sqlite3* writer, int walFrames) {
        if (!started_) {
            started_ = true;
            try {
                thread_ = std::thread([this] { run(); });
            } catch (...) {
                failed_ = true;
            }
        }
        if (failed_ || walFrames >= nextInline_) {
            // After the thread's pass, if one is running: two checkpoints never overlap.
            std::lock_guard pass(passMutex_);
            const int rc = sqlite3_wal_checkpoint_v2(writer, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            // Busy: a checkpoint of another process; try again at the next commit. Else, should
            // readers of another process keep the -wal from starting over: not again soon.
            if ((rc & 0xff) != SQLITE_BUSY) nextInline_ = walFrames + kMaxFrames;
            return;
        }
        if (walFrames < kMaxFrames) nextInline_ = kMaxFrames;
        want(false);
    }

    // The writer copies the whole -wal back now, after the thread's pass if one runs; true when
    // all of it was copied (the next commit starts the -wal over).
    bool makeRoom(sqlite3* writer) {
        std::lock_guard pass(passMutex_);
        int inWal = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(writer, "main", SQLITE_CHECKPOINT_PASSIVE, &inWal, &copied);
        return rc == SQLITE_OK && inWal == copied;
    }

    // A pass is wanted: soon, or at once.
    void want(bool now) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            wake = !wanted_ || (now && !now_);
            wanted_ = true;
            now_ = now_ || now;
        }
        if (wake) wake_.notify_one();
    }

private:
    static constexpr int kMaxFrames = 1000;                  // SQLite's default auto-checkpoint size (pages)
    static constexpr std::chrono::milliseconds kPause{100};  // between two passes, at least

    void run() {
        DbPtr db;
        // A first read puts the new connection in WAL mode; before it a checkpoint does nothing.
        const bool ok = openDb(fileNameFor(path_), SQLITE_OPEN_READWRITE, db) == SQLITE_OK &&
                        queryOne(db.get(), "PRAGMA schema_version") == SQLITE_OK;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return wanted_ || stop_; });
            if (stop_) return;
            wanted_ = now_ = false;
            lock.unlock();
            if (ok) {
                std::lock_guard pass(passMutex_);
                sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            lock.lock();
            wake_.wait_for(lock, kPause, [this] { return stop_ || now_; });
        }
    }

    std::string path_;
    // The writer's side (under the store's mutex).
    int nextInline_ = kMaxFrames;
    bool started_ = false;
    bool failed_ = false;
    std::thread thread_;
    std::mutex passMutex_;  // held through a checkpoint, the thread's or the writer's
    std::mutex mutex_;      // guards wanted_, now_ and stop_
    std::condition_variable wake_;
    bool wanted_ = false;
    bool now_ = false;
    bool stop_ = false;
};

// The connection a store writes through, with its statements prepared once (finalized before
// the connection closes: members end in reverse order).
struct Connection {
    DbPtr db;
    StmtPtr get, put, all, begin, commit, rollback;
};

bool isNoSpace(sqlite3* db, int rc) {
    if ((rc & 0xff) == SQLITE_FULL) return true;
    const int e = db != nullptr ? sqlite3_system_errno(db) : 0;
    return e == ENOSPC || e == EDQUOT;
}

bool sideFileExists(const std::string& path, const char* suffix) { return fileExists(path + suffix); }

std::unique_ptr<Connection> openConnection(const std::string& path, std::int32_t applicationId, OpenFailure& failure) {
    // What a failed try makes (an empty -wal, a -shm cut short on a full disk) goes again: the
    // file is then read as it is, and nothing is left that a later look would have to judge.
    const bool hadWal = sideFileExists(path, "-wal"), hadShm = sideFileExists(path, "-shm");
    auto c = std::make_unique<Connection>();
    auto fail = [&](int rc) -> std::unique_ptr<Connection> {
        failure.why = errorOf(c->db.get(), rc);
        failure.noSpace = isNoSpace(c->db.get(), rc);
        c.reset();
        std::error_code ec;
        if (!hadWal) std::filesystem::remove(path + "-wal", ec);
        if (!hadShm) std::filesystem::remove(path + "-shm", ec);
        return nullptr;
    };
    int rc = openDb(fileNameFor(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, c->db);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3* db = c->db.get();
    if (sqlite3_db_readonly(db, "main") == 1) {
        failure.why = "the file is read-only";
        return nullptr;
    }
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
#endif
    std::string mode;
    rc = queryOne(db, "PRAGMA journal_mode=WAL", &mode);
    // A file system without WAL support keeps the rollback journal: still durable, slower.
    if (rc == SQLITE_OK) rc = queryOne(db, "PRAGMA synchronous=NORMAL");
    // A -wal that grew (writes without a pause) is cut back to this when it starts over.
    if (rc == SQLITE_OK) rc = queryOne(db, "PRAGMA journal_size_limit=65536");
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The table and our mark in one transaction: a file of ours never lacks either.
        rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
        sqlite3_int64 appId = 0;
        if (rc == SQLITE_OK) rc = queryOne(db, "PRAGMA application_id", nullptr, &appId);
        if (rc == SQLITE_OK && appId == 0) {
            rc = sqlite3_exec(db, ("PRAGMA application_id=" + std::to_string(applicationId)).c_str(), nullptr, nullptr,
                              nullptr);
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) return fail(rc);
    c->get = prepare(db, kGet, rc);
    if (rc == SQLITE_OK) c->put = prepare(db, kPut, rc);
    if (rc == SQLITE_OK) c->all = prepare(db, kAll, rc);
    if (rc == SQLITE_OK) c->begin = prepare(db, "BEGIN IMMEDIATE", rc);
    if (rc == SQLITE_OK) c->commit = prepare(db, "COMMIT", rc);
    if (rc == SQLITE_OK) c->rollback = prepare(db, "ROLLBACK", rc);
    if (rc != SQLITE_OK) return fail(rc);
    return c;
}

using Values = std::map<std::string, Store::Value, std::less<>>;

// The file store. Writes go straight to the file while it takes them; a write that cannot go
// yet (inside a group, or while saving fails) is kept in `pending_`, which reads look at first,
// and every kept value goes to the file in one transaction (flush()).
class SqliteStore final : public Store {
public:
    // An open file (`conn`), or one that waits for room (`conn` null, `saved` its entries).
    SqliteStore(std::string path, std::int32_t applicationId, FileLock lock, std::unique_ptr<Connection> conn,
                Values saved)
        : path_(std::move(path)),
          applicationId_(applicationId),
          lock_(std::move(lock)),
          conn_(std::move(conn)),
          saved_(std::move(saved)) {
        if (conn_) {
            attach();
        } else {
            failing_ = true;  // openStore() has said so
            nextRetry_ = std::chrono::steady_clock::now() + kRetryPause;
        }
    }

    ~SqliteStore() override {
        if (!pending_.empty()) flush();  // a last try
        if (conn_) sqlite3_wal_hook(conn_->db.get(), nullptr, nullptr);
        checkpointer_.reset();
        conn_.reset();  // the last connection checkpoints and removes the -wal file
    }

    std::int32_t getInt(std::string_view key) override {
        std::lock_guard lock(mutex_);
        Value v;
        if (!read(key, v)) return 0;
        const auto* i = std::get_if<std::int32_t>(&v);
        return i ? *i : 0;
    }

    std::string getText(std::string_view key) override {
        std::lock_guard lock(mutex_);
        Value v;
        if (!read(key, v)) return {};
        auto* t = std::get_if<std::string>(&v);
        return t ? std::move(*t) : std::string{};
    }

    void setInt(std::string_view key, std::int32_t value) override {
        std::lock_guard lock(mutex_);
        write(key, Value{value});
    }

    void setText(std::string_view key, std::string_view value) override {
        std::lock_guard lock(mutex_);
        write(key, Value{std::string(value)});
    }

    std::vector<std::pair<std::string, Value>> entries() override {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, Value>> out;
        if (!conn_) {
            out.assign(saved_.begin(), saved_.end());
        } else {
            sqlite3_stmt* s = conn_->all.get();
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                Value v;
                if (!readValue(s, 1, v)) continue;
                const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                out.emplace_back(std::string(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0))),
                                 std::move(v));
            }
            if (rc != SQLITE_DONE) report("read", rc, "reading");
            sqlite3_reset(s);
        }
        if (pending_.empty()) return out;
        // Values not in the file yet win over what the file has.
        Values merged(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
        for (const auto& [k, v] : pending_) merged[k] = v;
        return {std::make_move_iterator(merged.begin()), std::make_move_iterator(merged.end())};
    }

    bool isMemory() const override { return false; }

    void beginGroup() override {
        std::lock_guard lock(mutex_);
        ++depth_;
    }

    void endGroup() override {
        std::lock_guard lock(mutex_);
        if (depth_ > 0 && --depth_ == 0 && !pending_.empty()) flush();
    }

    void retry() override {
        std::lock_guard lock(mutex_);
        if (depth_ > 0 || pending_.empty() || detached_) return;
        if (std::chrono::steady_clock::now() < nextRetry_) return;
        flush();
    }

    void setNotices(Notices notices) override {
        std::lock_guard lock(mutex_);
        notices_ = std::move(notices);
    }

    // The replays' table is made with the first replay kept, so a store that never kept one is
    // the file it was. A replay that cannot be written is not kept (the game's keys are).
    std::vector<std::pair<std::string, std::string>> replays() override {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, std::string>> out;
        if (!conn_) return out;
        int rc = SQLITE_OK;
        StmtPtr s = prepare(conn_->db.get(), "SELECT name, code FROM replays ORDER BY name", rc);
        if (rc != SQLITE_OK) return out;  // no table: none kept yet
        auto text = [&s](int column) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column));
            return std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), column)));
        };
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.emplace_back(text(0), text(1));
        if (rc != SQLITE_DONE) report("read", rc, "reading the replays of");
        return out;
    }

    void keepReplay(std::string_view name, std::string_view code) override {
        std::lock_guard lock(mutex_);
        if (!conn_ || !stillOurs() || !roomForReplays(code.size())) return;
        int rc = sqlite3_exec(conn_->db.get(), kCreateReplaysTable, nullptr, nullptr, nullptr);
        StmtPtr s;
        if (rc == SQLITE_OK) {
            s = prepare(conn_->db.get(),
                        "INSERT INTO replays(name, code) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET code = "
                        "excluded.code",
                        rc);
        }
        if (rc == SQLITE_OK) rc = bindText(s.get(), 1, name, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = bindText(s.get(), 2, code, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
        if (rc != SQLITE_DONE) report("replay", rc, "keeping a replay in");
    }

    void dropReplay(std::string_view name) override {
        std::lock_guard lock(mutex_);
        if (!conn_ || !stillOurs()) return;
        int rc = SQLITE_OK;
        StmtPtr s = prepare(conn_->db.get(), "DELETE FROM replays WHERE name = ?1", rc);
        if (rc != SQLITE_OK) return;  // no table: nothing to drop
        rc = bindText(s.get(), 1, name, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
        if (rc != SQLITE_DONE) report("replay", rc, "dropping a replay from");
    }

private:
    static constexpr std::chrono::seconds kRetryPause{3};
    // Replays never take the room the player's progress needs: one is kept only while the
    // disk has this much free besides it.
    static constexpr std::uintmax_t kRoomBesideReplays = 8u << 20;

    bool roomForReplays(std::size_t bytes) const {
        struct statvfs fs {};
        const std::string folder = std::filesystem::path(path_).parent_path().string();
        if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return false;
        const std::uintmax_t free = static_cast<std::uintmax_t>(fs.f_bavail) * fs.f_frsize;
        return free >= kRoomBesideReplays + bytes;
    }

    static int walHook(void* self, sqlite3* db, const char*, int frames) {
        auto* store = static_cast<SqliteStore*>(self);
        if (store->checkpointer_) store->checkpointer_->committed(db, frames);
        return SQLITE_OK;
    }

    // The connection is there: checkpoints follow its commits.
    void attach() {
        saved_.clear();
        checkpointer_.emplace(path_);
        // Replaces SQLite's auto-checkpoint (which would run inside the write) by ours.
        sqlite3_wal_hook(conn_->db.get(), &SqliteStore::walHook, this);
    }

    bool read(std::string_view key, Value& out) {
        if (!pending_.empty()) {
            auto it = pending_.find(key);
            if (it != pending_.end()) {
                out = it->second;
                return true;
            }
        }
        if (!conn_) {
            auto it = saved_.find(key);
            if (it == saved_.end()) return false;
            out = it->second;
            return true;
        }
        sqlite3_stmt* s = conn_->get.get();
        int rc = bindKey(s, key);
        bool found = false;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                found = readValue(s, 0, out);
                rc = SQLITE_DONE;
            }
        }
        if (rc != SQLITE_DONE) report("read", rc, "reading");
        sqlite3_reset(s);
        return found;
    }

    void write(std::string_view key, Value value) {
        if (depth_ == 0 && pending_.empty() && conn_ && stillOurs()) {
            int rc = put(key, value);
            if (rc != SQLITE_DONE && madeRoom(rc)) rc = put(key, value);
            if (rc == SQLITE_DONE) return;
            keep(key, std::move(value));
            failed(rc);
            return;
        }
        keep(key, std::move(value));
        if (depth_ == 0) flush();
    }

    // One upsert as its own statement; SQLITE_DONE when it is in the file (or in the open
    // transaction).
    int put(std::string_view key, const Value& value) {
        sqlite3_stmt* s = conn_->put.get();
        int rc = bindKey(s, key);
        if (rc == SQLITE_OK) {
            if (const auto* i = std::get_if<std::int32_t>(&value)) {
                rc = sqlite3_bind_int(s, 2, *i);
            } else {
                rc = bindText(s, 2, std::get<std::string>(value), SQLITE_STATIC);
            }
        }
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);  // the text bound above is not ours past this call
        return rc;
    }

    static int run(const StmtPtr& s) {
        const int rc = sqlite3_step(s.get());
        sqlite3_reset(s.get());
        return rc;
    }

    // Writes every kept value to the file in one transaction; true when they all landed.
    bool flush() {
        if (!conn_ && !reopen()) return false;
        if (!stillOurs()) return false;
        int rc = writePending();
        if (rc != SQLITE_DONE && madeRoom(rc)) rc = writePending();
        if (rc != SQLITE_DONE) {
            failed(rc);
            return false;
        }
        pending_.clear();
        if (failing_) {
            failing_ = false;
            tell(kSavedAgainLine);
        }
        return true;
    }

    // Every kept value in one transaction (one statement for one value); SQLITE_DONE when
    // they are in the file.
    int writePending() {
        if (pending_.size() == 1) return put(pending_.begin()->first, pending_.begin()->second);
        int rc = run(conn_->begin);
        for (auto it = pending_.begin(); rc == SQLITE_DONE && it != pending_.end(); ++it)
            rc = put(it->first, it->second);
        if (rc == SQLITE_DONE) rc = run(conn_->commit);
        if (rc != SQLITE_DONE && sqlite3_get_autocommit(conn_->db.get()) == 0) run(conn_->rollback);
        return rc;
    }

    // After a write that found no room: true when copying the -wal back gave it room to try
    // again (the -wal starts over in the space it has).
    bool madeRoom(int rc) {
        return checkpointer_ && isNoSpace(conn_->db.get(), rc) && checkpointer_->makeRoom(conn_->db.get());
    }

    // A waiting store tries to open its file for writing.
    bool reopen() {
        OpenFailure failure;
        conn_ = openConnection(path_, applicationId_, failure);
        if (!conn_) {
            failedWith(failure.noSpace, failure.why);
            return false;
        }
        attach();
        return true;
    }

    void failed(int rc) {
        // A pass may give the -wal back its room for the next try.
        if (checkpointer_) checkpointer_->want(true);
        failedWith(isNoSpace(conn_->db.get(), rc), errorOf(conn_->db.get(), rc));
    }

    void failedWith(bool noSpace, const std::string& why) {
        nextRetry_ = std::chrono::steady_clock::now() + kRetryPause;
        if (failing_) return;
        failing_ = true;
        tell(cannotSaveLine(noSpace, path_, why));
    }

    void keep(std::string_view key, Value value) {
        auto it = pending_.find(key);
        if (it == pending_.end()) {
            pending_.emplace(std::string(key), std::move(value));
        } else {
            it->second = std::move(value);
        }
    }

    // False once the file at path_ is no longer the one we write (deleted, renamed,
    // replaced): from then on every value stays in memory.
    bool stillOurs() {
        if (detached_) return false;
        int moved = 0;
        if (sqlite3_file_control(conn_->db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved == 0)
            return true;
        detached_ = true;
        tell("store: " + withControlsEscaped(path_) +
             " was deleted or moved while the game ran; from now on progress is kept in memory only and will not "
             "be saved");
        return false;
    }

    void report(const char* op, int rc, const char* doing) {
        const std::string kind = std::string(op) + ":" + std::to_string(rc & 0xff);
        if (!reported_.insert(kind).second) return;
        tell("store: " + std::string(doing) + " " + withControlsEscaped(path_) + " failed (" +
             errorOf(conn_->db.get(), rc) + ")");
    }

    void tell(const std::string& line) {
        if (notices_) {
            notices_(line);
        } else {
            standardError() << line << "\n";
        }
    }

    std::string path_;
    std::int32_t applicationId_;  // marks the file when it is made
    FileLock lock_;
    std::unique_ptr<Connection> conn_;  // null while the file waits for room
    std::optional<Checkpointer> checkpointer_;
    std::mutex mutex_;
    Values saved_;          // the file's entries while it waits for room
    Values pending_;        // values the file has not taken yet
    int depth_ = 0;         // open groups
    bool failing_ = false;  // saving fails; told once, and once when it works again
    std::chrono::steady_clock::time_point nextRetry_{};
    std::set<std::string> reported_;  // kinds of read failure already told
    bool detached_ = false;           // the file was deleted under us
    Notices notices_;
};

Inspection unusable(std::string reason) { return {Inspection::Verdict::Unusable, oneLine(std::move(reason))}; }
Inspection unsure(std::string reason) { return {Inspection::Verdict::Unsure, oneLine(std::move(reason))}; }

Inspection fromError(sqlite3* db, int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
            return unusable("is not a SQLite database");
        case SQLITE_CORRUPT:
            return unusable("is damaged (" + errorOf(db, rc) + ")");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return unsure("is locked by another program (" + errorOf(db, rc) + ")");
        case SQLITE_NOMEM:
        case SQLITE_INTERRUPT:
            return unsure("could not be checked (" + errorOf(db, rc) + ")");
        default:
            return unusable("cannot be read (" + errorOf(db, rc) + ")");
    }
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

Inspection inspectWith(const std::string& path, std::int32_t applicationId, Look look, int& failedRc) {
    failedRc = SQLITE_OK;
    DbPtr db;
    int rc = openToLook(path, look, db);
    if (rc != SQLITE_OK) {
        failedRc = rc;
        return fromError(db.get(), rc);
    }
    sqlite3_int64 appId = 0;
    rc = queryOne(db.get(), "PRAGMA application_id", nullptr, &appId);
    if (rc != SQLITE_OK) {
        failedRc = rc;
        return fromError(db.get(), rc);
    }
    // The full check: quick_check passes a table whose keys are out of order, where look-ups
    // then find the wrong entries. A store is small, so it costs next to nothing.
    std::string check;
    rc = queryOne(db.get(), "PRAGMA integrity_check(1)", &check);
    if (rc != SQLITE_OK) {
        failedRc = rc;
        return fromError(db.get(), rc);
    }
    if (check != "ok") return unusable("is damaged (integrity_check: " + check + ")");

    const auto id = static_cast<std::uint32_t>(appId);
    if (id != 0 && id != static_cast<std::uint32_t>(applicationId)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(id));
        return unusable(std::string("belongs to another program (application_id ") + hex + ")");
    }

    // The schema: nothing at all (a fresh database), or our kv table.
    int objects = 0, others = 0;
    bool hasKv = false;
    {
        StmtPtr s = prepare(db.get(), "SELECT type, name FROM sqlite_master", rc);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
            ++objects;
            if (type && name && std::string_view(type) == "table" && std::string_view(name) == "kv") {
                hasKv = true;
            } else if (type && name && std::string_view(type) == "table" && std::string_view(name) == "replays") {
                // ours too: the replays kept beside the keys
            } else {
                ++others;
            }
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK) {
            failedRc = rc;
            return fromError(db.get(), rc);
        }
    }
    if (objects == 0) return {};
    if (!hasKv) return unusable("is a database of another program (it has tables but no kv table)");
    if (id == 0 && others > 0) {
        return unusable("is a database of another program (tables besides kv and not our application_id)");
    }
    // kv must be (key TEXT PRIMARY KEY, value) with no type on value (dynamic typing).
    bool keyOk = false, valueOk = false;
    int columns = 0;
    {
        StmtPtr s = prepare(db.get(), "SELECT name, type, pk FROM pragma_table_info('kv')", rc);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            ++columns;
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
            const int pk = sqlite3_column_int(s.get(), 2);
            const std::string_view name = n ? n : "", type = t ? t : "";
            if (name == "key" && iequals(type, "TEXT") && pk == 1) keyOk = true;
            if (name == "value" && type.empty() && pk == 0) valueOk = true;
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK) {
            failedRc = rc;
            return fromError(db.get(), rc);
        }
    }
    if (columns != 2 || !keyOk || !valueOk) {
        return unusable("is a database of another program (its kv table is not key TEXT PRIMARY KEY, value)");
    }
    return {};
}

// Every entry of an open store file into a memory store; null (and rc) when reading fails.
std::unique_ptr<Store> copyEntries(sqlite3* db, int& rc) {
    auto mem = makeMemoryStore();
    // A fresh (empty) database has no kv table yet: nothing to copy.
    sqlite3_int64 tables = 0;
    rc = queryOne(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'kv'", nullptr, &tables);
    if (rc == SQLITE_OK && tables == 0) return mem;
    StmtPtr s;
    if (rc == SQLITE_OK) s = prepare(db, kAll, rc);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Store::Value v;
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
        if (readValue(s.get(), 1, v)) {
            if (const auto* i = std::get_if<std::int32_t>(&v)) {
                mem->setInt(key, *i);
            } else {
                mem->setText(key, std::get<std::string>(v));
            }
        }
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return nullptr;
    rc = SQLITE_OK;
    return mem;
}

// Copies the file with its -wal and -journal into a folder of its own and looks at the copy
// read-write, recovering it.
Inspection inspectRecoveredCopy(const std::string& path, std::int32_t applicationId, int& failedRc) {
    std::error_code ec;
    std::string folder = (std::filesystem::temp_directory_path(ec) / "store-recovery-XXXXXX").string();
    failedRc = SQLITE_CANTOPEN;
    if (ec || ::mkdtemp(folder.data()) == nullptr) return unsure("needs recovery but cannot be copied to recover");
    const std::string copy = folder + "/store.sqlite";
    bool copied = true;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        if (copied && fileExists(path + suffix)) copied = std::filesystem::copy_file(path + suffix, copy + suffix, ec);
    }
    Inspection r = copied ? inspectWith(copy, applicationId, Look::ReadWrite, failedRc)
                          : unsure("needs recovery but cannot be copied to recover (" + ec.message() + ")");
    std::filesystem::remove_all(folder, ec);
    return r;
}

}  // namespace

Inspection inspectStoreFile(const std::string& path, std::int32_t applicationId) {
    // Our own look at the first bytes: a file that is no database at all is told apart
    // without SQLite touching it or its -wal and -shm files.
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return unusable(std::string("cannot be read (") + std::strerror(errno) + ")");
        char head[20] = {};
        in.read(head, sizeof head);
        if (in.gcount() < 16 || std::memcmp(head, "SQLite format 3", 16) != 0) {
            return unusable("is not a SQLite database");
        }
        // The file format versions (1 rollback journal, 2 WAL): SQLite only reads a file of a
        // higher write version and refuses one of a higher read version. Such a file could
        // never take the game's progress, however writable it is.
        const int writeVersion = static_cast<unsigned char>(head[18]),
                  readVersion = static_cast<unsigned char>(head[19]);
        if (in.gcount() == sizeof head &&
            (writeVersion < 1 || writeVersion > 2 || readVersion < 1 || readVersion > 2)) {
            return unusable("is of a SQLite file format this game cannot write (versions " +
                            std::to_string(writeVersion) + " and " + std::to_string(readVersion) + ")");
        }
    }
    const bool hadWal = fileExists(path + "-wal"), hadShm = fileExists(path + "-shm");
    Inspection r;
    int failedRc = SQLITE_OK;
    if (hadWal && hadShm && !shmIsSoundIndex(path)) {
        // Reading through that index needs it rebuilt, which would change it: as for recovery.
        failedRc = SQLITE_READONLY_RECOVERY;
    } else {
        for (Look look : looksFor(path)) {
            r = inspectWith(path, applicationId, look, failedRc);
            if (failedRc == SQLITE_OK || isVerdict(failedRc)) break;
        }
    }
    // A hot rollback journal (an interrupted transaction) or a WAL that needs recovery cannot
    // be dealt with read-only: let SQLite recover it as any program would, then look again.
    // Recovery writes (a rollback rewrites the file itself), so it runs on a copy: a file
    // found unusable is then moved aside as it was. A usable one is recovered by the open.
    if (failedRc == SQLITE_READONLY_ROLLBACK || failedRc == SQLITE_READONLY_RECOVERY) {
        r = inspectRecoveredCopy(path, applicationId, failedRc);
        if ((failedRc & 0xff) == SQLITE_READONLY) return unsure("needs recovery but cannot be written");
    }
    if (r.verdict == Inspection::Verdict::Unusable) {
        // What looking made (an empty -wal, a -shm index) goes; what was there is kept.
        for (auto [suffix, had] : {std::pair{"-wal", hadWal}, std::pair{"-shm", hadShm}}) {
            std::error_code ec;
            if (!had) std::filesystem::remove(path + suffix, ec);
        }
    }
    return r;
}

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::int32_t applicationId, FileLock& lock,
                                       OpenFailure& failure) {
    auto conn = openConnection(path, applicationId, failure);
    if (!conn) return nullptr;
    return std::make_unique<SqliteStore>(path, applicationId, std::move(lock), std::move(conn), Values{});
}

std::unique_ptr<Store> waitingSqliteStore(const std::string& path, std::int32_t applicationId, FileLock& lock,
                                          std::vector<std::pair<std::string, Store::Value>> saved) {
    return std::make_unique<SqliteStore>(
        path, applicationId, std::move(lock), nullptr,
        Values(std::make_move_iterator(saved.begin()), std::make_move_iterator(saved.end())));
}

std::string cannotSaveLine(bool noSpace, const std::string& path, const std::string& why) {
    if (noSpace) return "progress cannot be saved: the disk is full";
    return "progress cannot be saved: " + withControlsEscaped(path) + " cannot be written (" + why + ")";
}

std::unique_ptr<Store> copyStoreFileToMemory(const std::string& path, std::string& why) {
    for (Look look : looksFor(path)) {
        DbPtr db;
        int rc = openToLook(path, look, db);
        auto mem = rc == SQLITE_OK ? copyEntries(db.get(), rc) : nullptr;
        if (mem) return mem;
        why = errorOf(db.get(), rc);
        if (isVerdict(rc)) break;
    }
    return nullptr;
}

}  // namespace engine::store_detail
