// The file store: one SQLite table `kv(key TEXT PRIMARY KEY, value)` in WAL mode, behind a copy
// of its entries in memory and a thread of its own that writes.
//
// - The game's thread reads and writes the copy (`view_`), so that no read or write of the game
//   waits on the disk or on another program's lock.
// - Writes reach the store's thread as whole actions: a write outside a group alone, the writes
//   of a group when the outermost group ends. The thread writes what it has been handed, in
//   order, in one transaction (later values replacing earlier ones of the same key): a crash
//   keeps each action whole or not at all. In WAL mode with synchronous=NORMAL a commit is in the
//   -wal (the OS's page cache) when it returns, so it survives a crash of the process (not a
//   power cut; that is the NORMAL trade-off, made for speed).
// - After a commit, at most every 100 ms, the thread copies the -wal back into the file (a
//   passive checkpoint), so the -wal stays a few pages long and a small disk keeps room to save;
//   a write that finds the disk full copies it back first and tries once more.
// - What cannot be saved yet is kept and tried again at the next write and every 3 s; the player
//   is told once that progress cannot be saved and once that it is saved again. The thread hands
//   those lines to the game's thread, which tells them at its next poll().
// - A file deleted or replaced under the game keeps every later value in memory, said once.
#include "engine/store/detail/SqliteStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/Format.h"

namespace engine::store_detail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBusyMs = 500;       // a write waits this long on another program's lock
constexpr int kLastBusyMs = 2000;  // ... and the last one, when the game ends
constexpr auto kRetryPause = std::chrono::seconds(3);
constexpr auto kCheckpointPause = std::chrono::milliseconds(100);
constexpr int kMaxWalFrames = 1000;  // SQLite's own auto-checkpoint size (pages)

// The connection the store's thread writes through, its statements prepared once (finalized
// before the connection closes: members end in reverse order).
struct Connection {
    DbPtr db;
    StmtPtr put, begin, commit, rollback;
};

struct OpenFailure {
    std::string why;
    bool noSpace = false;
};

// Opens (creating when missing) the store file read-write in WAL mode, with the key table and
// our mark. Null, and `failure` filled, when it cannot be written now; what a failed try made
// (an empty -wal, a -shm cut short on a full disk) goes again.
std::unique_ptr<Connection> openConnection(const std::string& path, std::int32_t applicationId, int busyMs,
                                           OpenFailure& failure) {
    const bool hadWal = fileExists(path + "-wal"), hadShm = fileExists(path + "-shm");
    auto c = std::make_unique<Connection>();
    auto fail = [&](int rc, std::string why) -> std::unique_ptr<Connection> {
        failure.why = std::move(why);
        failure.noSpace = isNoSpace(c->db.get(), rc);
        c.reset();
        std::error_code ec;
        if (!hadWal) std::filesystem::remove(path + "-wal", ec);
        if (!hadShm) std::filesystem::remove(path + "-shm", ec);
        return nullptr;
    };
    int rc = openDb(fileNameFor(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, c->db, busyMs);
    if (rc != SQLITE_OK) return fail(rc, errorOf(c->db.get(), rc));
    sqlite3* db = c->db.get();
    if (sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "the file is read-only");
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
    if (rc == SQLITE_OK) c->put = prepare(db, kPut, rc);
    if (rc == SQLITE_OK) c->begin = prepare(db, "BEGIN IMMEDIATE", rc);
    if (rc == SQLITE_OK) c->commit = prepare(db, "COMMIT", rc);
    if (rc == SQLITE_OK) c->rollback = prepare(db, "ROLLBACK", rc);
    if (rc != SQLITE_OK) return fail(rc, errorOf(db, rc));
    return c;
}

// A thread with a small stack (SQLite needs little): the default of 8 MiB of address space
// would be the most the store asks of a machine short of memory.
class SmallThread {
public:
    template <class F>
    explicit SmallThread(F body) : body_(std::move(body)) {
        constexpr std::size_t kStack = std::size_t{512} * 1024;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kStack);
        const int rc = pthread_create(&thread_, &attr, &SmallThread::start, this);
        pthread_attr_destroy(&attr);
        if (rc != 0) throw std::system_error(rc, std::generic_category(), "the store's thread cannot start");
    }
    ~SmallThread() { pthread_join(thread_, nullptr); }
    SmallThread(const SmallThread&) = delete;
    SmallThread& operator=(const SmallThread&) = delete;

private:
    static void* start(void* self) {
        static_cast<SmallThread*>(self)->body_();
        return nullptr;
    }
    std::function<void()> body_;
    pthread_t thread_{};
};

int run(const StmtPtr& s) {
    const int rc = sqlite3_step(s.get());
    sqlite3_reset(s.get());
    return rc;
}

using ReplayChanges = std::map<std::string, std::optional<std::string>, std::less<>>;

class SqliteStore final : public Store {
public:
    SqliteStore(std::string path, std::int32_t applicationId, FileLock lock, Values saved, Replays replays)
        : path_(std::move(path)),
          applicationId_(applicationId),
          lock_(std::move(lock)),
          view_(std::move(saved)),
          replays_(std::move(replays)) {
        thread_.emplace([this] { runThread(); });
    }

    ~SqliteStore() override {
        try {
            handOver();
        } catch (const std::bad_alloc&) {
            // No memory left to hand the last writes over: they go with the game.
        }
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.reset();  // joined
        poll();
    }

    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::int32_t getInt(std::string_view key) override {
        auto it = view_.find(key);
        const auto* v = it == view_.end() ? nullptr : std::get_if<std::int32_t>(&it->second);
        return v ? *v : 0;
    }
    std::string getText(std::string_view key) override {
        auto it = view_.find(key);
        const auto* v = it == view_.end() ? nullptr : std::get_if<std::string>(&it->second);
        return v ? *v : std::string{};
    }
    void setInt(std::string_view key, std::int32_t value) override { write(key, Value{value}); }
    void setText(std::string_view key, std::string_view value) override { write(key, Value{std::string(value)}); }
    std::vector<std::pair<std::string, Value>> entries() override { return {view_.begin(), view_.end()}; }
    bool isMemory() const override { return false; }

    void beginGroup() override { ++depth_; }
    void endGroup() override {
        if (depth_ > 0 && --depth_ == 0) handOver();
    }

    void poll() override {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            lines.swap(said_);
        }
        for (const std::string& line : lines) tell(line);
    }

    void waitForSaving() override {
        handOver();
        std::unique_lock lock(mutex_);
        const std::uint64_t upTo = handed_;
        wake_.notify_all();
        tried_.wait(lock, [&] { return triedUpTo_ >= upTo || stop_; });
    }

    void setNotices(Notices notices) override { notices_ = std::move(notices); }

    std::vector<std::pair<std::string, std::string>> replays() override { return {replays_.begin(), replays_.end()}; }
    void keepReplay(std::string_view name, std::string_view code) override {
        replays_.insert_or_assign(std::string(name), std::string(code));
        handOverReplay(name, std::string(code));
    }
    void dropReplay(std::string_view name) override {
        const auto it = replays_.find(name);
        if (it == replays_.end()) return;
        replays_.erase(it);
        handOverReplay(name, std::nullopt);
    }

private:
    // Replays never take the room the player's progress needs: one is saved only while the
    // disk has this much free besides it.
    static constexpr std::uintmax_t kRoomBesideReplays = 8u << 20;

    void handOverReplay(std::string_view name, std::optional<std::string> code) {
        {
            std::lock_guard lock(mutex_);
            replayChanges_.insert_or_assign(std::string(name), std::move(code));
            fresh_ = true;
            ++handed_;
        }
        wake_.notify_all();
    }

    // --- The game's thread ---------------------------------------------------------------

    void write(std::string_view key, Value value) {
        auto it = group_.find(key);
        if (it == group_.end()) {
            group_.emplace(std::string(key), value);
        } else {
            it->second = value;
        }
        auto v = view_.find(key);
        if (v == view_.end()) {
            view_.emplace(std::string(key), std::move(value));
        } else {
            v->second = std::move(value);
        }
        if (depth_ == 0) handOver();
    }

    // The writes made since the last hand-over go to the store's thread, as one.
    void handOver() {
        if (group_.empty()) return;
        {
            std::lock_guard lock(mutex_);
            for (auto& [k, v] : group_) queued_[k] = std::move(v);
            fresh_ = true;
            ++handed_;
        }
        group_.clear();
        wake_.notify_all();
    }

    void tell(const std::string& line) {
        if (notices_) {
            notices_(line);
        } else {
            standardError() << line << "\n";
        }
    }

    // --- The store's thread --------------------------------------------------------------

    void runThread() {
        // Opened at once, so that a file that cannot be written is told at the start.
        open();
        std::unique_lock lock(mutex_);
        for (;;) {
            auto due = [this] {
                return stop_ || (!replayChanges_.empty() && fresh_) ||
                       (!queued_.empty() && (fresh_ || Clock::now() >= nextTry_));
            };
            std::optional<Clock::time_point> until = checkpointAt_;
            if (!queued_.empty() && (!until || nextTry_ < *until)) until = nextTry_;
            if (until) {
                wake_.wait_until(lock, *until, due);
            } else {
                wake_.wait(lock, due);
            }
            if (stop_) break;
            if (!due()) {
                if (checkpointAt_ && Clock::now() >= *checkpointAt_) {
                    // Time for the checkpoint that the last commits asked for.
                    lock.unlock();
                    checkpoint();
                    lock.lock();
                }
                continue;
            }
            tryToSave(lock);
        }
        // The game ends: what is left gets one more try, waiting longer on a lock.
        busyMs_ = kLastBusyMs;
        if (conn_) sqlite3_busy_timeout(conn_->db.get(), busyMs_);
        if (!queued_.empty() || !replayChanges_.empty()) tryToSave(lock);
        lock.unlock();
        conn_.reset();  // the last connection copies the -wal back and removes it
    }

    // Saves everything queued (called and returning with `lock` held, saving without it).
    void tryToSave(std::unique_lock<std::mutex>& lock) {
        Values batch;
        batch.swap(queued_);
        ReplayChanges replays;
        replays.swap(replayChanges_);
        fresh_ = false;
        const std::uint64_t upTo = handed_;
        lock.unlock();
        bool done = false;
        try {
            done = batch.empty() || save(batch);
            if (!replays.empty()) saveReplays(replays);
        } catch (const std::bad_alloc&) {
            // Kept, and tried again once there is memory.
        }
        lock.lock();
        if (!done) {
            // Kept under what came meanwhile, which is newer.
            for (auto& [k, v] : queued_) batch[k] = std::move(v);
            queued_.swap(batch);
            nextTry_ = Clock::now() + kRetryPause;
        }
        triedUpTo_ = upTo;
        tried_.notify_all();
    }

    // Writes `batch` in one transaction; true once it is in the file (or can never be: the file
    // is gone).
    bool save(const Values& batch) {
        if (detached_) return true;
        if (!conn_ && !open()) return detached_;
        if (!stillOurs()) return true;
        int rc = writeAll(batch);
        if (rc != SQLITE_DONE && isNoSpace(conn_->db.get(), rc) && makeRoom()) rc = writeAll(batch);
        if (rc != SQLITE_DONE) {
            failedWith(isNoSpace(conn_->db.get(), rc), errorOf(conn_->db.get(), rc));
            return false;
        }
        if (failing_) {
            failing_ = false;
            say(kSavedAgainLine);
        }
        if (walFrames_ >= kMaxWalFrames || !lastCheckpoint_ || Clock::now() - *lastCheckpoint_ >= kCheckpointPause) {
            checkpoint();
        } else {
            std::lock_guard lock(mutex_);
            checkpointAt_ = *lastCheckpoint_ + kCheckpointPause;
        }
        return true;
    }

    // The replays' changes, each as its own statement, once: what the file cannot take (no
    // room to spare, an error) is not kept. Said once, as the first failure of a kind.
    void saveReplays(const ReplayChanges& changes) {
        if (detached_ || (!conn_ && !open()) || !stillOurs()) return;
        sqlite3* db = conn_->db.get();
        int rc = SQLITE_OK;
        for (const auto& [name, code] : changes) {
            if (code && !roomForReplays(code->size())) continue;
            if (code) rc = sqlite3_exec(db, kCreateReplays, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) break;
            StmtPtr s = prepare(db, code ? kPutReplay : kDropReplay, rc);
            if (rc != SQLITE_OK) {
                if (!code) rc = SQLITE_OK;  // no table: nothing to drop
                continue;
            }
            rc = bindText(s.get(), 1, name, SQLITE_TRANSIENT);
            if (rc == SQLITE_OK && code) rc = bindText(s.get(), 2, *code, SQLITE_TRANSIENT);
            if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
            if (rc != SQLITE_DONE) break;
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK && !replaysFailed_) {
            replaysFailed_ = true;
            say("store: a replay could not be kept in " + withControlsEscaped(path_) + " (" + errorOf(db, rc) + ")");
        }
    }

    bool roomForReplays(std::size_t bytes) const {
        struct statvfs fs {};
        const std::string folder = std::filesystem::path(path_).parent_path().string();
        if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return false;
        const std::uintmax_t free = static_cast<std::uintmax_t>(fs.f_bavail) * fs.f_frsize;
        return free >= kRoomBesideReplays + bytes;
    }

    bool open() {
        if (!lock_.holds(path_)) {
            detach();
            return false;
        }
        OpenFailure failure;
        conn_ = openConnection(path_, applicationId_, busyMs_, failure);
        if (!conn_) {
            failedWith(failure.noSpace, failure.why);
            return false;
        }
        // Replaces SQLite's auto-checkpoint (which would run inside a write) by ours.
        sqlite3_wal_hook(conn_->db.get(), &SqliteStore::walHook, this);
        return true;
    }

    static int walHook(void* self, sqlite3*, const char*, int frames) {
        static_cast<SqliteStore*>(self)->walFrames_ = frames;
        return SQLITE_OK;
    }

    // One upsert; SQLITE_DONE when it is in the open transaction (or the file).
    int put(std::string_view key, const Value& value) {
        sqlite3_stmt* s = conn_->put.get();
        int rc = bindText(s, 1, key, SQLITE_TRANSIENT);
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

    // Every value of `batch` in one transaction (one statement for one value); SQLITE_DONE when
    // they are in the file.
    int writeAll(const Values& batch) {
        if (batch.size() == 1) return put(batch.begin()->first, batch.begin()->second);
        int rc = run(conn_->begin);
        for (auto it = batch.begin(); rc == SQLITE_DONE && it != batch.end(); ++it) rc = put(it->first, it->second);
        if (rc == SQLITE_DONE) rc = run(conn_->commit);
        if (rc != SQLITE_DONE && sqlite3_get_autocommit(conn_->db.get()) == 0) run(conn_->rollback);
        return rc;
    }

    // Copies the -wal back into the file; true when all of it was copied (the next commit then
    // starts the -wal over, in the room it has).
    bool checkpoint() {
        {
            std::lock_guard lock(mutex_);
            checkpointAt_.reset();
        }
        if (!conn_) return false;
        lastCheckpoint_ = Clock::now();
        int inWal = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(conn_->db.get(), "main", SQLITE_CHECKPOINT_PASSIVE, &inWal, &copied);
        return rc == SQLITE_OK && inWal == copied;
    }
    bool makeRoom() { return checkpoint(); }

    void failedWith(bool noSpace, const std::string& why) {
        if (failing_) return;
        failing_ = true;
        say(cannotSaveLine(noSpace, path_, why));
    }

    // False once the file at path_ is no longer the one we write (deleted, renamed, replaced):
    // from then on every value stays in memory.
    bool stillOurs() {
        int moved = 0;
        if (sqlite3_file_control(conn_->db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved == 0)
            return true;
        detach();
        return false;
    }

    void detach() {
        detached_ = true;
        say("store: " + withControlsEscaped(path_) +
            " was deleted or moved while the game ran; from now on progress is kept in memory only and will not be "
            "saved");
    }

    void say(std::string line) {
        std::lock_guard lock(mutex_);
        said_.push_back(std::move(line));
    }

    const std::string path_;
    const std::int32_t applicationId_;  // marks the file when the store makes it
    FileLock lock_;                     // declared first: it goes after the connection

    // The game's thread alone.
    Values view_;      // what reads give: the saved entries and every write since
    Replays replays_;  // the kept replays, as the game has made them
    Values group_;     // writes not handed over yet (inside a group)
    int depth_ = 0;
    Notices notices_;

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;   // the store's thread: something to do
    std::condition_variable tried_;  // the game's thread: what was handed over has been tried
    Values queued_;                  // handed over, not in the file yet
    ReplayChanges replayChanges_;    // replays kept (a code) or dropped (none), not in the file yet
    bool fresh_ = false;             // a write came since the last try: try again now
    bool stop_ = false;
    std::uint64_t handed_ = 0, triedUpTo_ = 0;
    Clock::time_point nextTry_{};
    std::optional<Clock::time_point> checkpointAt_;
    std::vector<std::string> said_;  // lines for the game's thread to tell

    // The store's thread alone.
    std::unique_ptr<Connection> conn_;  // null until the file could be opened for writing
    bool failing_ = false;              // saving fails; told once, and once when it works again
    bool detached_ = false;             // the file was deleted or replaced under us
    bool replaysFailed_ = false;        // a replay could not be kept (said once)
    int walFrames_ = 0;
    std::optional<Clock::time_point> lastCheckpoint_;
    int busyMs_ = kBusyMs;

    std::optional<SmallThread> thread_;  // last: starts once everything above is there
};

}  // namespace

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

FileLock::Result FileLock::take(const std::string& path, std::string& why) {
    // Read-only is enough for a lock, and lets a file the player made read-only be locked;
    // never a child's to keep (an outside link's browser would hold the lock past the game).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return Result::Unusable;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return Result::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        why = std::strerror(e);
        return e == EWOULDBLOCK ? Result::Held : Result::Unusable;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return Result::Taken;
}

bool FileLock::holds(const std::string& path) const {
    struct stat mine, there;
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
           mine.st_ino == there.st_ino;
}

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::int32_t applicationId, FileLock lock, Values saved,
                                       Replays replays) {
    return std::make_unique<SqliteStore>(path, applicationId, std::move(lock), std::move(saved), std::move(replays));
}

std::string cannotSaveLine(bool noSpace, const std::string& path, const std::string& why) {
    if (noSpace) return "progress cannot be saved: the disk is full";
    return "progress cannot be saved: " + withControlsEscaped(path) + " cannot be written (" + why + ")";
}

}  // namespace engine::store_detail
