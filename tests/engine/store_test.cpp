// The persistent store: semantics (memory and file alike), persistence, damaged files moved
// aside byte-identical, unwritable places, run-time write failures, and a writer killed with
// SIGKILL that loses no acknowledged write.
#include "engine/store/Store.h"
#include "engine/store/detail/Faults.h"
#include "engine/store/detail/SqliteStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StoreFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using engine::Store;

namespace {

// Whose files the stores of these tests are: marked "Test", without fault injection.
const engine::StoreOwner kOwner{0x54657374, ""};

// ---------------------------------------------------------------- helpers

using testing_support::randomBytes;
using testing_support::readBytes;
using testing_support::writeBytes;

int lineCount(const std::string& s) {
    int n = 0;
    // Counts line ends, so a last line without a break does not count. A result of 1 for a diag
    // text means one finished line.
    for (char c : s) n += c == '\n';
    return n;
}

// Runs SQL on a file with the plain SQLite API (to make foreign files, to check ours).
void sql(const std::string& path, const std::string& text) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this function, not the test that called it; a caller that must
    // stop has to ask HasFatalFailure().
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free releases it, because the assertion at the end
    // still prints it.
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// The first column of the first row of a query, as text ("<error: ...>" when it fails).
std::string sqlValue(const std::string& path, const std::string& query) {
    sqlite3* db = nullptr;
    // Read-only mode also means that a missing file is an error here, where plain sqlite3_open
    // would create one. SQLite can hand out a handle even when opening fails, so that path closes
    // it too.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "<error: open>";
    }
    sqlite3_stmt* s = nullptr;
    std::string out = "<no row>";
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        out = std::string("<error: ") + sqlite3_errmsg(db) + ">";
    } else if (sqlite3_step(s) == SQLITE_ROW) {
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied
        // into out first. A NULL value comes back as a null pointer.
        const auto* t = sqlite3_column_text(s, 0);
        out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare the list with a fixed
    // one.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> damagedNamesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& n : namesIn(dir)) {
        if (n.find(".damaged-") != std::string::npos) out.push_back(n);
    }
    return out;
}

// The text after "moved it ... to " in a diag line: where the original bytes went.
std::string movedTo(const std::string& diag) {
    // Works for absolute paths only, as it looks for the slash. For "moved it to /t/a.damaged-1
    // and started", the match begins at the blank before "to", and skipping four characters leaves
    // the path from its slash on. Without " and started" the path ends at the next comma or line
    // break.
    const auto at = diag.find(" to /");
    if (at == std::string::npos) return {};
    auto end = diag.find(" and started", at);
    if (end == std::string::npos) end = diag.find_first_of(",\n", at);
    return diag.substr(at + 4, end - (at + 4));
}

// Runs `body` in a forked child (as user nobody when we are root, so that file permissions
// bind) and returns what it reported: "" for success, else the failure; nullopt when the child
// could not drop its privileges or, having dropped them, cannot reach `mustReach`.
std::optional<std::string> inChild(const std::function<std::string()>& body, bool dropRoot,
                                   const std::string& mustReach = {}) {
    // The child sends its result through this pipe, as memory it changes after the fork is not
    // seen by the parent.
    int fds[2];
    if (pipe(fds) != 0) return std::string("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) return std::string("fork failed");
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        // The group has to go first: once setuid has given up root, the process may no longer
        // change its group. When the caller is not root there is nothing to drop and the body runs
        // as the same user.
        if (dropRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            // This one byte marks "cannot be tried here". It differs both from the empty string of
            // a success and from the text of a failed check, and the parent turns it into nullopt.
            result = "\x01";
        } else if (!mustReach.empty() && access(mustReach.c_str(), X_OK) != 0) {
            result = "\x01";  // e.g. a TMPDIR that only root may enter
        } else {
            result = body();
        }
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            // A write to a pipe may take only part of the data, so the loop goes on with the rest
            // until all is sent or an error ends it.
            const ssize_t w = write(fds[1], p, left);
            if (w <= 0) break;
            p += w;
            left -= static_cast<std::size_t>(w);
        }
        // _exit ends the child at once. Returning would let it run the rest of the test as a
        // second process, and a normal exit would flush stdio buffers copied from the parent a
        // second time.
        _exit(0);
    }
    // While the parent holds its own copy of the write end, read would never report the end of the
    // data and the loop below would hang.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t r;
    while ((r = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(r));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child with more output than the pipe can hold would block in
    // write, and a parent already waiting for it would block as well.
    waitpid(pid, &status, 0);
    if (out == "\x01") return std::nullopt;
    // A child killed by a signal may have sent nothing, which would look like success, so the way
    // it ended is checked before its text is returned.
    if (!WIFEXITED(status)) return "child died with status " + std::to_string(status) + "; said: " + out;
    return out;
}

// For bodies run by inChild(): a gtest expectation failing in the child would be recorded in the
// child's copy of the test and lost, so a failed check returns its line and condition as text. It
// fits only functions that return std::string. The do/while makes it a single statement, usable in
// a for or an if without braces.
#define CHILD_CHECK(cond)                                                                 \
    do {                                                                                  \
        if (!(cond)) return std::string("line ") + std::to_string(__LINE__) + ": " #cond; \
    } while (0)

// The folder tests make their files in: $TMPDIR when it is an absolute path, else /tmp.
std::string tempBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

// A fresh temporary folder per test, removed afterwards (permissions restored first).
class StoreFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.made()) << tmp_.error(); }

    // Gives the folder (and everything in it) to nobody, for tests run as root in inChild().
    void giveToNobody() {
        // Without root, inChild() keeps the current user, who already owns the files.
        if (geteuid() != 0) return;
        ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            // lchown changes a symbolic link itself rather than the file it points to.
            ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
        }
    }

    std::unique_ptr<Store> open(std::string* diagOut = nullptr) {
        engine::StringSink diag;
        auto s = engine::openStore(path_, kOwner, diag);
        if (diagOut) *diagOut = diag.str();
        return s;
    }

    // A store file of ours with some entries, closed.
    void makeStore(int entries = 3) {
        std::string diag;
        auto s = open(&diag);
        ASSERT_FALSE(s->isMemory()) << diag;
        // Each value is one letter repeated 100 times, chosen by the index: key0 holds a's, key1
        // holds b's. Together with "best" the default of 3 gives four entries. The store closes
        // when s goes out of scope.
        for (int i = 0; i < entries; ++i) s->setText("key" + std::to_string(i), std::string(100, 'a' + i % 26));
        s->setInt("best", 1234);
    }

    testing_support::TempDir tmp_{"flipwall-store", tempBase()};
    const std::string dir_ = tmp_.path();
    std::string path_ = dir_ + "/store.sqlite";
};

// ---------------------------------------------------------------- semantics, both kinds

enum class Kind { Memory, File };

// Runs each test below once on a memory store and once on a file store, so the two cannot drift
// apart in what they promise.
class StoreSemantics : public StoreFiles, public ::testing::WithParamInterface<Kind> {
protected:
    std::unique_ptr<Store> make() {
        if (GetParam() == Kind::Memory) return engine::makeMemoryStore();
        std::string diag;
        auto s = open(&diag);
        // EXPECT rather than ASSERT, because an ASSERT needs a function returning void.
        EXPECT_EQ(diag, "");
        EXPECT_FALSE(s->isMemory());
        return s;
    }
};

TEST_P(StoreSemantics, MissingKeysReadDefaults) {
    auto s = make();
    EXPECT_EQ(s->getInt("never"), 0);
    EXPECT_EQ(s->getText("never"), "");
    EXPECT_TRUE(s->entries().empty());
    EXPECT_EQ(s->isMemory(), GetParam() == Kind::Memory);
}

TEST_P(StoreSemantics, WritingReplacesValueAndType) {
    auto s = make();
    s->setInt("k", 42);
    EXPECT_EQ(s->getInt("k"), 42);
    // A key holds one value of one type: once it is a number, reading it as a text gives the
    // default, and the other way round.
    EXPECT_EQ(s->getText("k"), "");
    s->setText("k", "hello");
    EXPECT_EQ(s->getText("k"), "hello");
    EXPECT_EQ(s->getInt("k"), 0);
    s->setText("n", "17");  // a text of digits stays a text
    EXPECT_EQ(s->getInt("n"), 0);
    EXPECT_EQ(s->getText("n"), "17");
    s->setInt("k", -7);
    EXPECT_EQ(s->getInt("k"), -7);
    EXPECT_EQ(s->getText("k"), "");
    s->setInt("min", INT32_MIN);
    s->setInt("max", INT32_MAX);
    s->setText("empty", "");
    EXPECT_EQ(s->getInt("min"), INT32_MIN);
    EXPECT_EQ(s->getInt("max"), INT32_MAX);
    const auto e = s->entries();
    // Seven writes leave five keys: "k" was written three times and counts once. In order they are
    // empty, k, max, min, n.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].first, "empty");
    EXPECT_EQ(e[0].second, Store::Value{std::string()});
    EXPECT_EQ(e[1].first, "k");
    EXPECT_EQ(e[1].second, Store::Value{-7});
}

TEST_P(StoreSemantics, EntriesAreSortedByKeyBytes) {
    auto s = make();
    // Bytes compare as unsigned. Where char is signed, a plain comparison would put "\xff" before
    // the letters instead of last. The key "a\x01" belongs between "a" and "ab", and the empty key
    // comes first.
    const std::vector<std::string> keys = {"b", "a", "ab", "B", "", "\xff", "a\x01", "z", "\xc3\xa9", "A"};
    for (std::size_t i = 0; i < keys.size(); ++i) s->setInt(keys[i], static_cast<int>(i));
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& x, const std::string& y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char c, char d) {
            return static_cast<unsigned char>(c) < static_cast<unsigned char>(d);
        });
    });
    const auto e = s->entries();
    ASSERT_EQ(e.size(), keys.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].first, sorted[i]) << i;
        // Each key was stored with its index in the unsorted list, so "a" must hold 1 wherever it
        // ends up. This catches keys that were sorted without their values.
        const auto at = std::find(keys.begin(), keys.end(), e[i].first) - keys.begin();
        EXPECT_EQ(e[i].second, Store::Value{static_cast<int>(at)});
    }
}

TEST_P(StoreSemantics, OddKeysAndValuesAreStoredAsGiven) {
    auto s = make();
    // Quotes, SQL fragments, parameter marks and format signs must go through as plain data. The
    // text with a NUL is given its length of 10, as the constructor from a bare literal would stop
    // after "nul".
    const std::vector<std::string> odd = {
        "it's",
        "\"quoted\"",
        "a;b;c",
        "'); DROP TABLE kv; --",
        "x' OR '1'='1",
        "?1 ?2 :name @p $v",
        std::string("nul\0inside", 10),
        "%s%n%d",
        "\n\t\r",
        "\xe6\x97\xa5\xe6\x9c\xac",
        "\xff\xfe not utf-8",
        std::string(5000, 'k'),
    };
    for (std::size_t i = 0; i < odd.size(); ++i) {
        // Each string serves as a key and also as the value of the one before it, with the last
        // one wrapping round to the first. The second key with "#" shows that near-equal keys stay
        // apart.
        s->setText(odd[i], odd[(i + 1) % odd.size()]);
        s->setInt(odd[i] + "#", static_cast<int>(i) + 1);
    }
    for (std::size_t i = 0; i < odd.size(); ++i) {
        EXPECT_EQ(s->getText(odd[i]), odd[(i + 1) % odd.size()]) << i;
        EXPECT_EQ(s->getInt(odd[i] + "#"), static_cast<int>(i) + 1) << i;
    }
    // Twelve strings with two keys each make 24 entries.
    EXPECT_EQ(s->entries().size(), odd.size() * 2);
    // Views without data are the empty key and the empty text, not NULLs.
    s->setText(std::string_view{}, std::string_view{});
    s->setInt(std::string_view{}, 5);
    EXPECT_EQ(s->getInt(""), 5);
    s->setText("", std::string_view{});
    EXPECT_EQ(s->getText(std::string_view{}), "");
    // All four writes went to the same empty key, whether given as "" or as a view without data,
    // so there is just one entry more: 25.
    EXPECT_EQ(s->entries().size(), odd.size() * 2 + 1);
    EXPECT_EQ(s->entries().front(), (std::pair<std::string, Store::Value>{"", std::string()}));
    // The key with a NUL is not confused with its prefix.
    EXPECT_EQ(s->getText("nul"), "");
}

INSTANTIATE_TEST_SUITE_P(Store, StoreSemantics, ::testing::Values(Kind::Memory, Kind::File),
                         [](const auto& info) { return info.param == Kind::Memory ? "Memory" : "File"; });

// ---------------------------------------------------------------- the file store

TEST_F(StoreFiles, ColonMemoryGivesAMemoryStore) {
    engine::StringSink diag;
    auto s = engine::openStore(":memory:", kOwner, diag);
    EXPECT_TRUE(s->isMemory());
    EXPECT_EQ(diag.str(), "");
    s->setInt("a", 1);
    EXPECT_EQ(s->getInt("a"), 1);
}

TEST_F(StoreFiles, PersistsAcrossReopen) {
    path_ = dir_ + "/deep/er/folder/store.sqlite";  // missing folders are created
    {
        std::string diag;
        auto s = open(&diag);
        EXPECT_EQ(diag, "");
        ASSERT_FALSE(s->isMemory());
        s->setInt("score", 99);
        s->setText("name", "Ada");
        s->setInt("flip", 1);
        s->setText("flip", "now a text");
    }
    std::string diag;
    auto s = open(&diag);
    EXPECT_EQ(diag, "");
    EXPECT_EQ(s->getInt("score"), 99);
    EXPECT_EQ(s->getText("name"), "Ada");
    EXPECT_EQ(s->getText("flip"), "now a text");
    EXPECT_EQ(s->getInt("flip"), 0);
    const std::vector<std::pair<std::string, Store::Value>> want = {
        {"flip", std::string("now a text")}, {"name", std::string("Ada")}, {"score", 99}};
    EXPECT_EQ(s->entries(), want);
    s.reset();
    EXPECT_EQ(sqlValue(path_, "PRAGMA application_id"), std::to_string(kOwner.applicationId));
    EXPECT_EQ(sqlValue(path_, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(sqlValue(path_, "SELECT typeof(value) FROM kv WHERE key = 'score'"), "integer");
    EXPECT_EQ(sqlValue(path_, "SELECT typeof(value) FROM kv WHERE key = 'flip'"), "text");
}

// Replays live in a table of their own, made with the first one kept: a store that never kept
// one is the file it was, and the game's keys never see them.
TEST_F(StoreFiles, ReplaysAreKeptBesideTheKeysInATableOfTheirOwn) {
    {
        auto s = open();
        s->setInt("gold", 5);
        EXPECT_TRUE(s->replays().empty());
        s->dropReplay("last 1");  // nothing to drop
    }
    EXPECT_EQ(sqlValue(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'replays'"), "0");
    {
        auto s = open();
        s->keepReplay("last 1", "AAAA");
        s->keepReplay("best 3 1", "BBBB");
        s->keepReplay("last 1", "CCCC");
        s->dropReplay("best 3 1");
    }
    // A file of ours without its mark (an older game's) but with the replays' table is still ours.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA application_id = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(sqlValue(path_, "PRAGMA application_id"), "0");
    std::string diag;
    auto s = open(&diag);
    EXPECT_EQ(diag, "");
    const std::vector<std::pair<std::string, std::string>> kept = {{"last 1", "CCCC"}};
    EXPECT_EQ(s->replays(), kept);
    const std::vector<std::pair<std::string, Store::Value>> keys = {{"gold", 5}};
    EXPECT_EQ(s->entries(), keys);
}

TEST_F(StoreFiles, WritesReachTheFileWhileTheStoreIsOpen) {
    auto s = open();
    s->setInt("live", 5);
    s->waitForSaving();
    // Still open: the value is committed, not waiting for a close.
    EXPECT_EQ(sqlValue(path_, "SELECT value FROM kv WHERE key = 'live'"), "5");
}

TEST_F(StoreFiles, EmptyFileIsAFreshStore) {
    // SQLite takes a file of zero bytes for an empty database, so there is nothing to rescue and
    // no .damaged- file may appear.
    writeBytes(path_, "");
    std::string diag;
    auto s = open(&diag);
    EXPECT_EQ(diag, "");
    ASSERT_FALSE(s->isMemory());
    s->setInt("a", 3);
    EXPECT_EQ(s->getInt("a"), 3);
    EXPECT_TRUE(damagedNamesIn(dir_).empty());
}

TEST_F(StoreFiles, ValuesOfOtherTypesReadAsDefaults) {
    makeStore();
    // Goes past the store to plant values it has no type for. 4294967296 is 2^32 and would become
    // 0 when cut to 32 bits. -2147483649 is one below the smallest int and would wrap to
    // 2147483647, so a store that cuts instead of checking is caught by it. "edge" is the largest
    // value that fits.
    sql(path_,
        "INSERT INTO kv VALUES('real', 1.5), ('blob', x'0102'), ('null', NULL), ('big', 4294967296),"
        " ('small', -2147483649), ('edge', 2147483647)");
    auto s = open();
    for (const char* k : {"real", "blob", "null", "big", "small"}) {
        EXPECT_EQ(s->getInt(k), 0) << k;
        EXPECT_EQ(s->getText(k), "") << k;
    }
    EXPECT_EQ(s->getInt("edge"), INT32_MAX);
    // entries() leaves such values out rather than listing them as defaults. The test rfind("key",
    // 0) == 0 asks whether k begins with "key".
    for (const auto& [k, v] : s->entries()) {
        EXPECT_TRUE(k.rfind("key", 0) == 0 || k == "best" || k == "edge") << k;
    }
    s->setInt("big", 1);  // and they can be written over
    EXPECT_EQ(s->getInt("big"), 1);
}

// Checkpoints copy the -wal back into the file after each commit (on a thread of the store's
// own): writes spaced out as a game's keep the -wal at its limit, writes that never pause keep
// it bounded, and once they pause it is cut back. (How large it gets meanwhile depends on when
// the thread gets to run; the bound on a small disk is tests/hardening/store_disk_test.cpp's.)
TEST_F(StoreFiles, WalFileStartsOverAndStaysBounded) {
    auto s = open();
    ASSERT_FALSE(s->isMemory());
    const std::string wal = path_ + "-wal";
    constexpr std::uintmax_t kSmall = 64u << 10;  // journal_size_limit
    auto walSize = [&] {
        std::error_code ec;
        const std::uintmax_t n = fs::file_size(wal, ec);
        return ec ? 0 : n;
    };
    // Writes spaced out: within a few of them the -wal is (again) at most the limit.
    auto spacedUntilSmall = [&](const char* key) {
        int spaced = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s->setInt(key, spaced++);  // a new value: writing the same one again changes no page
            s->waitForSaving();
        } while (walSize() > kSmall && std::chrono::steady_clock::now() < until);
        EXPECT_LE(walSize(), kSmall);
        EXPECT_LT(spaced, 100) << "the -wal took long to start over";
    };
    spacedUntilSmall("spaced");
    // Writes that never pause: unbounded, 16000 of them would leave well over 60 MiB of -wal.
    // The bound leaves room for a background checkpoint that lags on a loaded machine.
    std::uintmax_t most = 0;
    for (int i = 0; i < 16000; ++i) {
        s->setInt(i % 2 ? "a" : "b", i);
        s->waitForSaving();  // each one its own commit
        if (i % 50 == 0) most = std::max(most, walSize());
    }
    EXPECT_LT(most, 32u << 20) << "the -wal grew without bound";
    spacedUntilSmall("d");
    EXPECT_EQ(s->getInt("b"), 15998);
    EXPECT_EQ(sqlValue(path_, "PRAGMA integrity_check"), "ok");
}

// ---------------------------------------------------------------- damaged files

struct Damage {
    // Also becomes the end of the test's name, for which gtest allows only letters, digits and
    // underscores.
    const char* name;
    // Puts the damage at `path` (its folder exists).
    std::function<void(const std::string& path)> make;
    const char* says;  // a phrase the diag line must hold
};

// gtest finds this function by its name and parameter type. Without it a failing test would print
// the struct as raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedStore : public StoreFiles, public ::testing::WithParamInterface<Damage> {};

std::vector<Damage> damages() {
    return {
        {"RandomBytes", [](const std::string& p) { writeBytes(p, randomBytes(8192, 1)); }, "not a SQLite database"},
        {"RandomBytesWithWalAndShm",
         [](const std::string& p) {
             writeBytes(p, randomBytes(5000, 2));
             writeBytes(p + "-wal", randomBytes(3000, 3));
             writeBytes(p + "-shm", randomBytes(32768, 4));
         },
         "not a SQLite database"},
        {"TextFile", [](const std::string& p) { writeBytes(p, "best=1234\nname=Ada\n"); }, "not a SQLite database"},
        {"TruncatedDatabase",
         [](const std::string& p) {
             auto s = engine::openStore(p, kOwner, engine::standardError());
             for (int i = 0; i < 400; ++i) s->setText("key" + std::to_string(i), std::string(200, 'x'));
             s.reset();
             const std::string bytes = readBytes(p);
             ASSERT_GT(bytes.size(), 16384u);
             writeBytes(p, bytes.substr(0, bytes.size() / 2));
         },
         "damaged"},
        {"TruncatedHeader",
         [](const std::string& p) {
             auto s = engine::openStore(p, kOwner, engine::standardError());
             s->setInt("a", 1);
             s.reset();
             writeBytes(p, readBytes(p).substr(0, 60));
         },
         "damaged"},
        {"OverwrittenPage",
         [](const std::string& p) {
             auto s = engine::openStore(p, kOwner, engine::standardError());
             for (int i = 0; i < 400; ++i) s->setText("key" + std::to_string(i), std::string(200, 'y'));
             s.reset();
             std::string bytes = readBytes(p);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             bytes.replace(2 * 4096, 4096, randomBytes(4096, 5));
             writeBytes(p, bytes);
         },
         "damaged"},
        {"OtherProgramsDatabase",
         [](const std::string& p) {
             sql(p, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('x', 3);");
         },
         "another program"},
        {"OtherApplicationId",
         [](const std::string& p) {
             sql(p,
                 "PRAGMA application_id = 305419896;"
                 "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value); INSERT INTO kv VALUES('a', 1);");
         },
         "application_id 0x12345678"},
        {"KvTableOfAnotherShape",
         [](const std::string& p) { sql(p, "CREATE TABLE kv(k, v); INSERT INTO kv VALUES(1, 2);"); },
         "another program"},
        {"OtherProgramsWalDatabase",
         [](const std::string& p) {
             // Left open by its program: the data is still in the -wal file.
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                          "CREATE TABLE t(x); INSERT INTO t VALUES(1), (2);",
                          nullptr, nullptr, nullptr);
             // Copy the three files as they are while it is open, as if it had crashed.
             for (const char* s : {"", "-wal", "-shm"}) writeBytes(p + ".copy" + s, readBytes(p + s));
             sqlite3_close(db);
             for (const char* s : {"", "-wal", "-shm"}) {
                 fs::remove(p + s);
                 fs::rename(p + ".copy" + s, p + s);
             }
         },
         "another program"},
        {"EmptyFileWithWal",
         [](const std::string& p) {
             writeBytes(p, "");
             writeBytes(p + "-wal", randomBytes(4000, 6));
         },
         "-wal"},
    };
}

TEST_P(DamagedStore, IsMovedAsideByteIdenticalAndAFreshStoreMade) {
    const Damage& d = GetParam();
    d.make(path_);
    // An ASSERT inside make() returns only from there, so a half-made case is stopped here.
    if (HasFatalFailure()) return;

    // What is there before: every file at the path, byte for byte.
    std::vector<std::pair<std::string, std::string>> before;  // suffix, bytes
    // The main file and the side files SQLite may put next to it. Not every case has all of them,
    // so those found are noted with their suffix.
    for (const char* s : {"", "-wal", "-shm", "-journal"}) {
        if (fs::exists(path_ + s)) before.emplace_back(s, readBytes(path_ + s));
    }

    std::string diag;
    auto s = open(&diag);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isMemory()) << diag;
    EXPECT_EQ(lineCount(diag), 1) << diag;
    EXPECT_NE(diag.find(path_), std::string::npos) << diag;
    EXPECT_NE(diag.find(d.says), std::string::npos) << diag;
    EXPECT_NE(diag.find("fresh store"), std::string::npos) << diag;

    const std::string dest = movedTo(diag);
    ASSERT_FALSE(dest.empty()) << diag;
    EXPECT_EQ(dest.rfind(path_ + ".damaged-", 0), 0u) << dest;
    // Side files keep their suffix behind the new name, so the set still belongs together for
    // SQLite and the data in a moved log can be recovered.
    for (const auto& [suffix, bytes] : before) {
        ASSERT_TRUE(fs::exists(dest + suffix)) << dest + suffix;
        // Compared inside EXPECT_TRUE so that a failure does not print thousands of binary bytes.
        EXPECT_TRUE(readBytes(dest + suffix) == bytes) << "bytes of " << dest + suffix << " changed";
    }

    // The fresh store works and keeps what it is given.
    EXPECT_TRUE(s->entries().empty());
    s->setInt("after", 7);
    s.reset();
    std::string again;
    s = open(&again);
    EXPECT_EQ(again, "");
    EXPECT_EQ(s->getInt("after"), 7);
    // One moved file for each file found before, such as three for RandomBytesWithWalAndShm. This
    // comes after the second opening, so it also shows that the fresh store was not moved aside in
    // turn.
    EXPECT_EQ(damagedNamesIn(dir_).size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Store, DamagedStore, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder of the player's own files, a FIFO or a socket at the store's path is not the game's:
// it stays exactly as it is, and the game plays on a memory store.
TEST_F(StoreFiles, WhatIsNotARegularFileIsLeftAsItIs) {
    // A store that simply opened its path would be in trouble here: opening a FIFO for reading
    // waits until a writer comes along. Each case pairs the words the report must use with the
    // code that makes the thing.
    const std::vector<std::pair<const char*, std::function<void()>>> things = {
        {"a directory",
         [&] {
             fs::create_directory(path_);
             writeBytes(path_ + "/inside.txt", "keep me");
         }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }},
        {"a socket",
         [&] {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // sun_path is a short array of fixed size, and the strict comparison leaves room for
             // the closing NUL that strcpy writes.
             ASSERT_LT(path_.size(), sizeof addr.sun_path);
             std::strcpy(addr.sun_path, path_.c_str());
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             // Closing the descriptor leaves the socket's entry in the folder, and that entry is
             // what the store meets.
             close(fd);
         }},
    };
    for (const auto& [what, make] : things) {
        SCOPED_TRACE(what);
        fs::remove_all(path_);
        make();
        // Looks at the entry itself without opening it, so it does not block on the FIFO.
        const auto type = fs::symlink_status(path_).type();
        std::string diag;
        auto s = open(&diag);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isMemory());
        EXPECT_EQ(lineCount(diag), 1) << diag;
        EXPECT_NE(diag.find(path_ + " is " + what), std::string::npos) << diag;
        EXPECT_NE(diag.find("left it as it is"), std::string::npos) << diag;
        s->setInt("a", 1);
        EXPECT_EQ(s->getInt("a"), 1);
        EXPECT_EQ(fs::symlink_status(path_).type(), type);
        if (type == fs::file_type::directory) {
            EXPECT_EQ(namesIn(path_), std::vector<std::string>{"inside.txt"});
            EXPECT_EQ(readBytes(path_ + "/inside.txt"), "keep me");
        }
        EXPECT_TRUE(damagedNamesIn(dir_).empty());
    }
}

TEST_F(StoreFiles, MovingAsideNeverOverwrites) {
    // Decoys under the names the next moves would like to take.
    auto nameAt = [&](std::time_t t) {
        // Builds a name from local time to the second, the form the decoys need to stand in the
        // way of the store's own names.
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
        return path_ + ".damaged-" + buf;
    };
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> decoys;
    // Covers the current second and the two after it, as the clock may move on before the store
    // picks a name. The second decoy takes only the -wal name beside one ending in "-2", so a name
    // whose main file is free can still be unusable for the set.
    for (std::time_t t = now; t < now + 3; ++t) {
        decoys.push_back(nameAt(t));
        decoys.push_back(nameAt(t) + "-2-wal");
    }
    // Each decoy contains its own name, so one overwritten by another would show too.
    for (const auto& d : decoys) writeBytes(d, "decoy " + d);

    writeBytes(path_, "first damage");
    writeBytes(path_ + "-wal", "first wal");
    std::string diag1;
    auto s = open(&diag1);
    EXPECT_FALSE(s->isMemory()) << diag1;
    s.reset();
    // Clears away the fresh store, so that the second damaged file stands alone and does not meet
    // a log from the first.
    fs::remove(path_);
    fs::remove(path_ + "-wal");
    fs::remove(path_ + "-shm");
    writeBytes(path_, "second damage");
    std::string diag2;
    s = open(&diag2);
    EXPECT_FALSE(s->isMemory()) << diag2;

    for (const auto& d : decoys) EXPECT_EQ(readBytes(d), "decoy " + d);
    const std::string dest1 = movedTo(diag1), dest2 = movedTo(diag2);
    ASSERT_FALSE(dest1.empty()) << diag1;
    ASSERT_FALSE(dest2.empty()) << diag2;
    EXPECT_NE(dest1, dest2);
    EXPECT_EQ(readBytes(dest1), "first damage");
    EXPECT_EQ(readBytes(dest1 + "-wal"), "first wal");
    EXPECT_EQ(readBytes(dest2), "second damage");
}

// ---------------------------------------------------------------- places that cannot be written

TEST_F(StoreFiles, FolderThatCannotBeMadeGivesMemoryStore) {
    // A path that leads through a regular file fails for root as well, so this test needs no child
    // with fewer rights.
    writeBytes(dir_ + "/file", "a file where a folder should be");
    path_ = dir_ + "/file/sub/store.sqlite";
    std::string diag;
    auto s = open(&diag);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isMemory());
    EXPECT_EQ(lineCount(diag), 1) << diag;
    EXPECT_NE(diag.find("will not be kept"), std::string::npos) << diag;
    s->setInt("still", 1);
    EXPECT_EQ(s->getInt("still"), 1);
    EXPECT_EQ(readBytes(dir_ + "/file"), "a file where a folder should be");
}

TEST_F(StoreFiles, ReadOnlyFolderGivesMemoryStore) {
    const std::string ro = dir_ + "/ro";
    fs::create_directory(ro);
    path_ = ro + "/store.sqlite";
    giveToNobody();
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    const auto r = inChild(
        [&]() -> std::string {
            engine::StringSink diag;
            auto s = engine::openStore(path_, kOwner, diag);
            CHILD_CHECK(s != nullptr);
            CHILD_CHECK(s->isMemory());
            CHILD_CHECK(lineCount(diag.str()) == 1);
            CHILD_CHECK(diag.str().find(path_) != std::string::npos);
            CHILD_CHECK(diag.str().find("will not be kept") != std::string::npos);
            s->setInt("a", 2);
            CHILD_CHECK(s->getInt("a") == 2);
            return "";
        },
        true, dir_);
    if (!r) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(*r, "");
    EXPECT_TRUE(namesIn(ro).empty());
}

// A valid store that cannot be written is read, not moved: its data shows, the file stays, and
// saving is tried again (the player may make it writable).
class ReadOnlyStore : public StoreFiles, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadOnlyStore, IsReadAndLeftAlone) {
    const bool folderReadOnly = GetParam();
    makeStore(3);
    const std::string bytes = readBytes(path_);
    giveToNobody();
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    if (folderReadOnly) {
        ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    }
    const auto r = inChild(
        [&]() -> std::string {
            engine::StringSink diag;
            auto s = engine::openStore(path_, kOwner, diag);
            CHILD_CHECK(s != nullptr);
            std::string said;
            s->setNotices([&](const std::string& line) { said += line + "\n"; });
            CHILD_CHECK(s->getInt("best") == 1234);
            CHILD_CHECK(s->getText("key1") == std::string(100, 'b'));
            CHILD_CHECK(s->entries().size() == 4);
            s->setInt("best", 5);
            CHILD_CHECK(s->getInt("best") == 5);
            s->waitForSaving();
            s->poll();
            CHILD_CHECK(diag.str().empty());
            CHILD_CHECK(lineCount(said) == 1);
            CHILD_CHECK(said.rfind("progress cannot be saved: ", 0) == 0);
            CHILD_CHECK(said.find("cannot be written") != std::string::npos);
            return "";
        },
        true, dir_);
    if (!r) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(*r, "");
    EXPECT_TRUE(readBytes(path_) == bytes);
    EXPECT_TRUE(damagedNamesIn(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(Store, ReadOnlyStore, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InReadOnlyFolder" : "InWritableFolder"; });

TEST_F(StoreFiles, DamagedFileThatCannotBeMovedGivesMemoryStore) {
    writeBytes(path_, randomBytes(4096, 9));
    const std::string bytes = readBytes(path_);
    giveToNobody();
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    const auto r = inChild(
        [&]() -> std::string {
            engine::StringSink diag;
            auto s = engine::openStore(path_, kOwner, diag);
            CHILD_CHECK(s != nullptr);
            CHILD_CHECK(s->isMemory());
            CHILD_CHECK(lineCount(diag.str()) == 1);
            CHILD_CHECK(diag.str().find("could not be moved aside") != std::string::npos);
            CHILD_CHECK(diag.str().find("not a SQLite database") != std::string::npos);
            return "";
        },
        true, dir_);
    if (!r) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(*r, "");
    EXPECT_TRUE(readBytes(path_) == bytes);
}

// A file the player cannot read is no proof of damage: it stays as it is, said in one line.
TEST_F(StoreFiles, UnreadableFileIsLeftAsItIs) {
    makeStore(1);
    const std::string bytes = readBytes(path_);
    giveToNobody();
    ASSERT_EQ(chmod(path_.c_str(), 0), 0);
    const auto r = inChild(
        [&]() -> std::string {
            engine::StringSink diag;
            auto s = engine::openStore(path_, kOwner, diag);
            CHILD_CHECK(s != nullptr);
            CHILD_CHECK(s->isMemory());
            CHILD_CHECK(lineCount(diag.str()) == 1);
            CHILD_CHECK(diag.str().find(path_ + " cannot be read (Permission denied)") != std::string::npos);
            CHILD_CHECK(diag.str().find("left it as it is") != std::string::npos);
            s->setInt("x", 1);
            CHILD_CHECK(s->getInt("x") == 1);
            return "";
        },
        true, dir_);
    if (!r) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(*r, "");
    EXPECT_TRUE(damagedNamesIn(dir_).empty());
    ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
    EXPECT_TRUE(readBytes(path_) == bytes);
}

// ---------------------------------------------------------------- failures at run time

TEST_F(StoreFiles, FileDeletedWhileRunningKeepsValuesInMemory) {
    auto s = open();
    ASSERT_FALSE(s->isMemory());
    s->setInt("a", 1);
    s->setText("t", "before");
    s->waitForSaving();
    fs::remove(path_);
    testing::internal::CaptureStderr();
    s->setInt("a", 2);
    s->setText("t", "after");
    s->setInt("b", 3);
    s->waitForSaving();
    s->poll();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(err), 1) << err;
    EXPECT_NE(err.find(path_), std::string::npos) << err;
    EXPECT_EQ(s->getInt("a"), 2);
    EXPECT_EQ(s->getText("t"), "after");
    EXPECT_EQ(s->getInt("b"), 3);
    const std::vector<std::pair<std::string, Store::Value>> want = {{"a", 2}, {"b", 3}, {"t", std::string("after")}};
    EXPECT_EQ(s->entries(), want);
}

// Writes the file cannot take are kept (reads give them), told once, and land together once
// the file takes writes again.
TEST_F(StoreFiles, FailingWritesAreKeptToldOnceAndLandWhenTheFileTakesThemAgain) {
    const std::string errFile = dir_ + "/stderr.txt";
    const auto r = inChild(
        [&]() -> std::string {
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            CHILD_CHECK(fd >= 0);
            dup2(fd, 2);
            engine::StringSink diag;
            auto s = engine::openStore(path_, kOwner, diag);
            CHILD_CHECK(!s->isMemory());
            s->setInt("early", 1);
            // From now on no file may grow past 64 KiB: the -wal soon cannot take more.
            signal(SIGXFSZ, SIG_IGN);
            rlimit before{};
            CHILD_CHECK(getrlimit(RLIMIT_FSIZE, &before) == 0);
            rlimit lim{64 * 1024, before.rlim_max};
            CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &lim) == 0);
            const std::string big(3000, 'v');
            for (int i = 0; i < 200; ++i) {
                s->setText("k" + std::to_string(i), big + std::to_string(i));
                s->waitForSaving();
            }
            for (int i = 0; i < 200; ++i) CHILD_CHECK(s->getText("k" + std::to_string(i)) == big + std::to_string(i));
            s->setInt("early", 2);
            CHILD_CHECK(s->getInt("early") == 2);
            CHILD_CHECK(s->entries().size() == 201);
            // Room again: the next write takes every kept value with it.
            CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &before) == 0);
            s->setInt("late", 3);
            s->waitForSaving();
            s->poll();
            CHILD_CHECK(sqlValue(path_, "SELECT count(*) FROM kv") == "202");
            CHILD_CHECK(sqlValue(path_, "SELECT value FROM kv WHERE key = 'early'") == "2");
            CHILD_CHECK(sqlValue(path_, "SELECT value FROM kv WHERE key = 'k199'") == big + "199");
            return "";
        },
        false);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, "");
    const std::string err = readBytes(errFile);
    std::cout << "  stderr of the writer: " << err;
    EXPECT_EQ(lineCount(err), 2) << err;  // once when it fails, once when it works again
    EXPECT_EQ(err.rfind("progress cannot be saved: ", 0), 0u) << err;
    EXPECT_NE(err.find("\nprogress is saved again\n"), std::string::npos) << err;
    // The file itself is a sound store holding everything.
    EXPECT_EQ(sqlValue(path_, "PRAGMA integrity_check"), "ok");
    std::string diag;
    auto s = open(&diag);
    EXPECT_EQ(diag, "");
    EXPECT_FALSE(s->isMemory());
    EXPECT_EQ(s->entries().size(), 202u);
}

// A writer killed with SIGKILL at a random moment: every write it saw saved is in the file.
TEST_F(StoreFiles, KilledWriterLosesNoAcknowledgedWrite) {
    std::int32_t last = 0;  // the last value the previous round's child reported
    for (int round = 0; round < 4; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            engine::StringSink diag;
            auto s = engine::openStore(path_, kOwner, diag);
            if (s->isMemory()) _exit(3);
            for (std::int32_t v = s->getInt("counter") + 1;; ++v) {
                s->setInt("counter", v);
                s->setText("text", std::to_string(v));
                s->waitForSaving();  // saved: acknowledged
                if (write(fds[1], &v, sizeof v) != sizeof v) _exit(4);
            }
        }
        close(fds[1]);
        // Read what it reports while it runs, kill it after ~50 ms, then drain the pipe.
        std::int32_t reported = 0;
        std::string pending;
        auto drain = [&](int timeoutMs) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) return false;
            char buf[4096];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) return false;
            pending.append(buf, static_cast<std::size_t>(n));
            while (pending.size() >= sizeof(std::int32_t)) {
                std::memcpy(&reported, pending.data(), sizeof reported);
                pending.erase(0, sizeof reported);
            }
            return true;
        };
        // First wait (however loaded the machine) until it writes, then let it run a while.
        const auto start = std::chrono::steady_clock::now();
        while (reported <= last && std::chrono::steady_clock::now() < start + std::chrono::seconds(20)) drain(5);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(35 + 10 * round);
        while (std::chrono::steady_clock::now() < until) drain(5);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        while (drain(0)) {
        }
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with " << status;
        ASSERT_GT(reported, last) << "the child made no progress in round " << round;

        EXPECT_EQ(sqlValue(path_, "PRAGMA integrity_check"), "ok");
        std::string diag;
        auto s = open(&diag);
        EXPECT_EQ(diag, "");
        ASSERT_FALSE(s->isMemory());
        const std::int32_t stored = s->getInt("counter");
        EXPECT_GE(stored, reported) << "an acknowledged write was lost in round " << round;
        EXPECT_LE(stored, reported + 1);
        const std::string text = s->getText("text");
        EXPECT_TRUE(text == std::to_string(stored) || text == std::to_string(stored - 1)) << text;
        last = stored;
    }
}

// ---------------------------------------------------------------- errors that pass

// What the store says through its notices (lines after poll()), one line each.
struct Said {
    std::string lines;
    void listenTo(Store& s) {
        s.setNotices([this](const std::string& line) { lines += line + "\n"; });
    }
};

// Removes the store file and its companions, for a table's next case.
void removeStoreFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
}

struct PassingError {
    const char* name;
    const char* plan;  // the fault layer's plan from the start until the cause clears
    bool readable;     // the saved state is read at the start all the same
    const char* says;  // what the game says, "" for nothing
};

void PrintTo(const PassingError& e, std::ostream* os) { *os << e.name; }

class PassingErrors : public StoreFiles, public ::testing::WithParamInterface<PassingError> {
protected:
    void TearDown() override { engine::store_detail::setFaults(""); }
};

// An error that may pass is never taken for damage: the file stays where it is, the saved
// state shows when it can be read at all, and what the player does meanwhile lands, whole, once
// the cause clears.
TEST_P(PassingErrors, AreNeverDamageAndWhatWasDoneLandsOnceTheyPass) {
    const PassingError& e = GetParam();
    makeStore(2);
    const std::string bytes = readBytes(path_);
    ASSERT_EQ(engine::store_detail::setFaults(e.plan), "");
    std::string diag;
    auto s = open(&diag);
    Said said;
    said.listenTo(*s);
    EXPECT_TRUE(damagedNamesIn(dir_).empty());
    if (!e.readable) {
        EXPECT_TRUE(s->isMemory());
        EXPECT_EQ(lineCount(diag), 1) << diag;
        EXPECT_NE(diag.find(path_ + " cannot be read ("), std::string::npos) << diag;
        EXPECT_NE(diag.find(e.says), std::string::npos) << diag;
        EXPECT_NE(diag.find("left it as it is"), std::string::npos) << diag;
        s.reset();
        engine::store_detail::setFaults("");
        EXPECT_TRUE(readBytes(path_) == bytes);
        return;
    }
    EXPECT_EQ(diag, "");
    ASSERT_FALSE(s->isMemory());
    EXPECT_EQ(s->getInt("best"), 1234);
    {
        engine::StoreTransaction action(*s);
        s->setInt("gold", 900);
        s->setInt("2", 1);
    }
    EXPECT_EQ(s->getInt("gold"), 900);
    s->waitForSaving();
    s->poll();
    if (*e.says == '\0') {
        EXPECT_EQ(said.lines, "");
    } else {
        EXPECT_EQ(lineCount(said.lines), 1) << said.lines;
        EXPECT_EQ(said.lines.rfind("progress cannot be saved: ", 0), 0u) << said.lines;
        EXPECT_NE(said.lines.find(e.says), std::string::npos) << said.lines;
        // (A look from outside goes through the same faults: only failing writes let it in.)
        if (std::string_view(e.plan).rfind("write:", 0) == 0)
            EXPECT_EQ(sqlValue(path_, "SELECT count(*) FROM kv WHERE key IN ('gold', '2')"), "0");
    }
    // The cause clears; the next write takes everything with it.
    engine::store_detail::setFaults("");
    s->setInt("late", 1);
    s->waitForSaving();
    s->poll();
    if (*e.says != '\0') {
        EXPECT_EQ(lineCount(said.lines), 2) << said.lines;
        EXPECT_NE(said.lines.find("\nprogress is saved again\n"), std::string::npos) << said.lines;
    }
    s.reset();
    EXPECT_EQ(
        sqlValue(path_, "SELECT group_concat(key || '=' || value) FROM kv WHERE key IN ('2', 'best', 'gold', 'late')"),
        "2=1,best=1234,gold=900,late=1");
    EXPECT_TRUE(damagedNamesIn(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Store, PassingErrors,
    ::testing::Values(PassingError{"OneReadError", "read:EIO@1", true, ""},
                      PassingError{"NoDescriptorOnce", "open:EMFILE@1", true, ""},
                      PassingError{"NoDescriptorInTheSystemOnce", "open:ENFILE@1", true, ""},
                      PassingError{"NoPermissionOnce", "open:EACCES@1", true, ""},
                      PassingError{"NoMemoryOnce", "open:ENOMEM@1", true, ""},
                      PassingError{"ReadsKeepFailing", "read:EIO@1x*", false, "I/O error"},
                      PassingError{"NoDescriptorAtAll", "open:EMFILE@1x*", false, "Too many open files"},
                      PassingError{"FirstEightWritesFail", "write:EIO@1x8", true, "I/O error"},
                      PassingError{"SyncFails", "sync:EIO@1x*", true, "I/O error"},
                      PassingError{"DiskFull", "write:ENOSPC@1x*", true, "the disk is full"},
                      PassingError{"NoFreeInodes", "open:ENOSPC@2x*", true, "the disk is full"},
                      PassingError{"WritesMeetALock", "lock:BUSY@1x*", true, "database is locked"}),
    [](const auto& info) { return std::string(info.param.name); });

// What could not be saved is tried again every few seconds, without waiting for a write.
TEST_F(StoreFiles, WhatCouldNotBeSavedIsTriedAgainByItself) {
    ASSERT_EQ(engine::store_detail::setFaults("write:EIO@1x*"), "");
    auto s = open();
    Said said;
    said.listenTo(*s);
    s->setInt("gold", 5);
    s->waitForSaving();
    engine::store_detail::setFaults("");
    for (int i = 0; i < 100 && said.lines.find("saved again") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s->poll();
    }
    EXPECT_EQ(said.lines.substr(said.lines.find('\n') + 1), "progress is saved again\n") << said.lines;
    EXPECT_EQ(sqlValue(path_, "SELECT value FROM kv WHERE key = 'gold'"), "5");
}

// Another program holding the write lock delays saving, never a read or a write of the game:
// what the game did meanwhile lands, whole, once the lock goes. With the file in rollback mode,
// where the lock keeps readers out too, the saved state still shows.
TEST_F(StoreFiles, AnotherProgramsLockDelaysSavingOnly) {
    for (const char* journal : {"WAL", "DELETE"}) {
        SCOPED_TRACE(journal);
        removeStoreFiles(path_);
        makeStore(2);
        sql(path_, std::string("PRAGMA journal_mode=") + journal);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
        // Holding the lock in the middle of a change of its own, which it then takes back.
        ASSERT_EQ(
            sqlite3_exec(other,
                         "PRAGMA cache_size=1; BEGIN EXCLUSIVE;"
                         "UPDATE kv SET value = 0 WHERE key = 'best'; UPDATE kv SET value = 'x' WHERE key <> 'best'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        std::string diag;
        auto s = open(&diag);
        Said said;
        said.listenTo(*s);
        EXPECT_EQ(diag, "");
        EXPECT_EQ(s->getInt("best"), 1234) << "the saved state shows";
        EXPECT_EQ(s->getText("key1"), std::string(100, 'b'));
        {
            engine::StoreTransaction action(*s);
            s->setInt("gold", 900);
            s->setInt("2", 1);
        }
        EXPECT_EQ(s->getInt("gold"), 900);
        s->waitForSaving();
        s->poll();
        EXPECT_EQ(lineCount(said.lines), 1) << said.lines;
        EXPECT_NE(said.lines.find("database is locked"), std::string::npos) << said.lines;
        ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        s->setInt("late", 1);
        s->waitForSaving();
        s->poll();
        EXPECT_NE(said.lines.find("\nprogress is saved again\n"), std::string::npos) << said.lines;
        s.reset();
        EXPECT_EQ(
            sqlValue(path_,
                     "SELECT group_concat(key || '=' || value) FROM kv WHERE key IN ('2', 'best', 'gold', 'late')"),
            "2=1,best=1234,gold=900,late=1");
        EXPECT_TRUE(damagedNamesIn(dir_).empty());
    }
}

// ---------------------------------------------------------------- newer layouts

// A later version may add columns and tables: the file keeps being read and written through the
// key and value columns, and what the later version added stays.
TEST_F(StoreFiles, NewerLayoutsOpenAndKeepWhatTheyAdded) {
    const std::pair<const char*, const char*> layouts[] = {
        {"a column added to kv", "ALTER TABLE kv ADD COLUMN changed INTEGER NOT NULL DEFAULT 0;"},
        {"a table added",
         "CREATE TABLE replays(id INTEGER PRIMARY KEY, data BLOB); INSERT INTO replays VALUES(1, x'0102');"},
        {"a table added to a file without our mark",
         "PRAGMA application_id = 0; CREATE TABLE replays(id); INSERT INTO replays VALUES(1);"},
    };
    for (const auto& [what, change] : layouts) {
        SCOPED_TRACE(what);
        removeStoreFiles(path_);
        makeStore(1);
        sql(path_, change);
        const std::string objects = sqlValue(path_, "SELECT group_concat(name) FROM sqlite_master");
        std::string diag;
        auto s = open(&diag);
        EXPECT_EQ(diag, "");
        ASSERT_FALSE(s->isMemory());
        EXPECT_EQ(s->getInt("best"), 1234);
        s->setInt("best", 99);
        s->setText("new", "entry");
        s.reset();
        EXPECT_TRUE(damagedNamesIn(dir_).empty());
        EXPECT_EQ(sqlValue(path_, "SELECT group_concat(key || '=' || value) FROM kv WHERE key IN ('best', 'new')"),
                  "best=99,new=entry");
        EXPECT_EQ(sqlValue(path_, "SELECT group_concat(name) FROM sqlite_master"), objects);
        EXPECT_EQ(sqlValue(path_, "SELECT count(*) FROM pragma_table_info('replays')") != "0",
                  std::string(what).find("table") != std::string::npos);
    }
}

// ---------------------------------------------------------------- one writer per file

// However the file is reached, a second store on it while the first is open plays on a copy
// and writes nothing; a lock file of any kind beside it changes nothing.
TEST_F(StoreFiles, OneWriterWhateverThePath) {
    makeStore(1);
    const std::vector<std::pair<const char*, std::function<std::string()>>> ways = {
        {"the same path", [&] { return path_; }},
        {"a second name",
         [&] {
             EXPECT_EQ(link(path_.c_str(), (dir_ + "/other.sqlite").c_str()), 0);
             return dir_ + "/other.sqlite";
         }},
        {"a symbolic link",
         [&] {
             EXPECT_EQ(symlink("store.sqlite", (dir_ + "/sym.sqlite").c_str()), 0);
             return dir_ + "/sym.sqlite";
         }},
        {"a path of other segments", [&] { return dir_ + "//./store.sqlite"; }},
        {"a directory where a lock file would be",
         [&] {
             fs::create_directory(path_ + ".lock");
             return path_;
         }},
        {"a symbolic link where a lock file would be",
         [&] {
             fs::remove_all(path_ + ".lock");
             EXPECT_EQ(symlink("/nowhere", (path_ + ".lock").c_str()), 0);
             return path_;
         }},
    };
    std::int32_t best = 1234;
    for (const auto& [what, make] : ways) {
        SCOPED_TRACE(what);
        const std::string name = make();
        auto first = open();
        ASSERT_FALSE(first->isMemory());
        engine::StringSink diag;
        auto second = engine::openStore(name, kOwner, diag);
        EXPECT_TRUE(second->isMemory());
        EXPECT_EQ(lineCount(diag.str()), 1) << diag.str();
        EXPECT_NE(diag.str().find("is in use by another copy of the game"), std::string::npos) << diag.str();
        EXPECT_EQ(second->getInt("best"), best);
        second->setInt("best", 4);
        first->setInt("best", ++best);
        second.reset();
        first.reset();
        EXPECT_EQ(sqlValue(path_, "SELECT value FROM kv WHERE key = 'best'"), std::to_string(best));
    }
}

}  // namespace
