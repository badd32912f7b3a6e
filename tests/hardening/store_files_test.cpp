// Bad store files through the real game binary: the game starts on each of them, says what it
// found, keeps unusable bytes aside untouched and loses nothing it can still read.
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/store/Store.h"
#include "game/Game.h"
#include "tests/support/RunGame.h"
#include "tests/support/StoreFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::GameRun;
using testing_support::randomBytes;
using testing_support::readableEntries;
using testing_support::readBytes;
using testing_support::runGame;
using testing_support::writeBytes;

const char* const kSuffixes[] = {"", "-wal", "-shm", "-journal"};

// Progress as a player has it: records, coins, a second hero, the day of the last gift.
void writeProgress(engine::Store& s) {
    s.setInt("lvl_e", 12);
    s.setInt("hard", 9);
    s.setInt("timer", 41);
    s.setInt("Jumps", 4321);
    s.setInt("gold", 750);
    s.setInt("2", 1);
    s.setText("Gift", "12/22/2026");
}

// A store the game closed normally, holding the progress.
void closedStore(const std::string& path) {
    auto s = engine::openStore(path, game::storeOwner(), engine::standardError());
    writeProgress(*s);
}

// The files of an open store copied as they are, as a crash leaves them: the progress is in
// the -wal, indexed by the -shm.
void crashedStore(const std::string& path) {
    const std::string live = path + ".live";
    auto s = engine::openStore(live, game::storeOwner(), engine::standardError());
    writeProgress(*s);
    for (const char* suffix : {"", "-wal", "-shm"}) writeBytes(path + suffix, readBytes(live + suffix));
    s.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(live + suffix);
}

// The game as user nobody when we are root, so that file permissions bind; null when that
// cannot be done here.
std::optional<GameRun> runGameUnprivileged(const std::vector<std::string>& args) {
    if (geteuid() != 0) return runGame(args);
    if (system("command -v setpriv >/dev/null 2>&1") != 0) return std::nullopt;
    return testing_support::runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                       testing_support::gameCommand(args));
}

std::vector<std::string> storeLines(const std::string& stderrText) {
    return testing_support::linesStartingWith(stderrText, {"store:", "progress"});
}

// Where the message says the original went ("moved it ... to DEST and started ...").
std::string movedTo(const std::string& line) {
    const auto at = line.find(" to /", line.find("; moved it"));
    if (at == std::string::npos) return {};
    return line.substr(at + 4, line.find(" and started", at) - (at + 4));
}

enum class Outcome {
    OpensAsItIs,   // no message: a store of ours, every entry kept
    LeftAsItIs,    // one message; not a regular file: untouched, and a memory store
    MovedAside,    // one message; the original bytes at the name it gives; a fresh store
    PlaysUnsaved,  // one message; the file left as it is; its entries in play, kept in memory
};

struct BadStore {
    const char* what;
    std::function<void(const std::string& path)> make;
    Outcome outcome;
    const char* says;  // a part of the message
    bool unprivileged = false;
};

std::vector<BadStore> badStores() {
    return {
        {"empty file", [](const std::string& p) { writeBytes(p, ""); }, Outcome::OpensAsItIs, ""},
        {"random bytes", [](const std::string& p) { writeBytes(p, randomBytes(6000, 1)); }, Outcome::MovedAside,
         "is not a SQLite database"},
        {"truncated to its first page",
         [](const std::string& p) {
             closedStore(p);
             writeBytes(p, readBytes(p).substr(0, 4096));
         },
         Outcome::MovedAside, "is damaged"},
        {"truncated in its header",
         [](const std::string& p) {
             closedStore(p);
             writeBytes(p, readBytes(p).substr(0, 50));
         },
         Outcome::MovedAside, "is damaged"},
        {"a directory of the player's files",
         [](const std::string& p) {
             fs::create_directory(p);
             writeBytes(p + "/photo.jpg", "not ours");
         },
         Outcome::LeftAsItIs, "is a directory"},
        {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, Outcome::LeftAsItIs, "is a FIFO"},
        {"a device node", [](const std::string& p) { mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); },  // /dev/null's
         Outcome::LeftAsItIs, "is a device"},
        {"a socket",
         [](const std::string& p) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
             bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
             close(fd);
         },
         Outcome::LeftAsItIs, "is a socket"},
        {"another program's database",
         [](const std::string& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE contacts(name TEXT, phone TEXT); INSERT INTO contacts VALUES('A', '1');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         Outcome::MovedAside, "another program"},
        {"keys holding the other type",
         [](const std::string& p) {
             closedStore(p);
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(
                 db, "UPDATE kv SET value = '750' WHERE key = 'gold'; UPDATE kv SET value = 1222 WHERE key = 'Gift';",
                 nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         Outcome::OpensAsItIs, ""},
        {"left by a crash with its -wal and -shm", crashedStore, Outcome::OpensAsItIs, ""},
        {"left by a crash in the middle of a -wal frame",
         [](const std::string& p) {
             crashedStore(p);
             const std::string wal = readBytes(p + "-wal");
             writeBytes(p + "-wal", wal.substr(0, wal.size() - 2000));
         },
         Outcome::OpensAsItIs, ""},
        {"left by a crash with a -shm of other bytes",
         [](const std::string& p) {
             crashedStore(p);
             writeBytes(p + "-shm", randomBytes(32768, 2));
         },
         Outcome::OpensAsItIs, ""},
        {"read-only",
         [](const std::string& p) {
             closedStore(p);
             chmod(p.c_str(), 0444);
             chmod(fs::path(p).parent_path().c_str(), 0555);
         },
         Outcome::PlaysUnsaved, "cannot be written", true},
    };
}

class HardeningStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.made()) << tmp_.error();
        chmod(root_.c_str(), 0755);  // reachable for the unprivileged run
    }
    void TearDown() override { EXPECT_TRUE(tmp_.remove()) << root_ << " is left"; }
    testing_support::TempDir tmp_{"flipwall-hardening"};
    const std::string root_ = tmp_.path();
};

TEST_F(HardeningStore, TheGameStartsOnEveryBadStoreAndKeepsWhatItCanRead) {
    int caseNo = 0;
    for (const BadStore& c : badStores()) {
        SCOPED_TRACE(c.what);
        const std::string dir = root_ + "/case" + std::to_string(caseNo++);
        fs::create_directory(dir);
        chmod(dir.c_str(), 0755);
        const std::string path = dir + "/store.sqlite";
        c.make(path);

        std::vector<std::pair<std::string, std::string>> before;  // suffix, bytes
        for (const char* suffix : kSuffixes) {
            if (fs::is_regular_file(path + suffix)) before.emplace_back(suffix, readBytes(path + suffix));
        }
        const json readable = fs::is_regular_file(path) ? readableEntries(path) : json::object();
        struct stat thing {};
        if (lstat(path.c_str(), &thing) != 0 && c.outcome == Outcome::LeftAsItIs) {
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made here (mknod needs root)\n";
            continue;
        }

        const std::vector<std::string> args = {"--store", path, "--frames", "60", "--dump-store"};
        const std::optional<GameRun> run = c.unprivileged ? runGameUnprivileged(args) : runGame(args);
        if (!run) {
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot run the game as another user here\n";
            continue;
        }
        ASSERT_EQ(run->status, 0) << run->stderrText;
        ASSERT_EQ(run->stdoutLines.size(), 1u) << run->stderrText;
        const json dump = run->json(0);
        EXPECT_EQ(dump.value("first", 0), 1) << "the menu did not come up: " << dump;
        const std::vector<std::string> said = storeLines(run->stderrText);

        if (c.outcome == Outcome::OpensAsItIs) {
            EXPECT_TRUE(said.empty()) << said.front();
        } else {
            ASSERT_EQ(said.size(), 1u) << run->stderrText;
            EXPECT_NE(said[0].find(path), std::string::npos) << said[0];
            EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        }
        if (c.outcome == Outcome::MovedAside) {
            const std::string dest = movedTo(said[0]);
            ASSERT_FALSE(dest.empty()) << said[0];
            for (const auto& [suffix, bytes] : before) {
                EXPECT_TRUE(readBytes(dest + suffix) == bytes) << dest + suffix << " is not the original";
            }
            EXPECT_EQ(dump.count("lvl_e"), 0u) << "a fresh store holds only what the game wrote: " << dump;
        } else {
            // Everything the file held is still there, as it was (values of the other type
            // included: the game reads them as 0 or "" but keeps them until it writes).
            for (const auto& [key, value] : readable.items()) {
                if (key == "lvl" || key == "rank_pos") continue;  // the menu works these out anew
                EXPECT_EQ(dump.value(key, json()), value) << key << " in " << dump;
            }
        }
        if (c.outcome == Outcome::LeftAsItIs) {
            struct stat now {};
            ASSERT_EQ(lstat(path.c_str(), &now), 0);
            EXPECT_EQ(now.st_mode, thing.st_mode);
            EXPECT_EQ(now.st_ino, thing.st_ino);
            EXPECT_EQ(now.st_rdev, thing.st_rdev);
            EXPECT_NE(said[0].find("left it as it is"), std::string::npos) << said[0];
            if (S_ISDIR(now.st_mode)) {
                EXPECT_EQ(readBytes(path + "/photo.jpg"), "not ours");
                EXPECT_EQ(std::distance(fs::directory_iterator(path), fs::directory_iterator()), 1);
            }
            for (const auto& e : fs::directory_iterator(dir)) {
                EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
            }
        }
        if (c.outcome == Outcome::PlaysUnsaved) {
            for (const auto& [suffix, bytes] : before) EXPECT_TRUE(readBytes(path + suffix) == bytes) << suffix;
            EXPECT_FALSE(fs::exists(path + "-wal"));
        }
        if (c.outcome == Outcome::OpensAsItIs && !readable.empty()) {
            EXPECT_EQ(readable.value("lvl_e", 0), 12) << "the case lost the progress before the game ran: " << readable;
        }
    }
}

}  // namespace
