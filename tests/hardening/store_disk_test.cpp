// The store on a small disk, through the real game binary: a tmpfs of its own (mounting needs
// root; the tests skip with a message where it cannot be done), filled to leave a given room.
// - a fresh store with 200 KB or 2 MB free, 60,000 frames of bot play (17 minutes of game
//   time): the file ends holding what the game ended with;
// - a full disk at start: the game plays on the saved state and says so in one line;
// - writes that never pause, faster than the checkpoints: the -wal starts over in the room it
//   has instead of failing;
// - a purchase while the disk is full, then room again: the purchase lands.
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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
using testing_support::readableEntries;
using testing_support::readBytes;
using testing_support::runGame;
using testing_support::RunningGame;

int linesWith(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.made()) << tmp_.error();
        fs::create_directories(disk_);
        fs::create_directories(look_);
        if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) {
            skip_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + "; it needs root)";
            return;
        }
        mounted_ = true;
        store_ = disk_ + "/store.sqlite";
    }
    // The disk goes before the folder it is mounted in.
    void TearDown() override {
        if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    }

    std::uintmax_t freeBytes() const {
        struct statvfs v {};
        statvfs(disk_.c_str(), &v);
        return static_cast<std::uintmax_t>(v.f_bavail) * v.f_frsize;
    }

    // Fills the disk until `room` bytes are free (0: full, not a byte more can be written).
    void leaveRoom(std::uintmax_t room) {
        std::ofstream fill(disk_ + "/filler", std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        while (freeBytes() > room + block.size() && fill.write(block.data(), block.size())) fill.flush();
        if (room == 0) {
            // The last bytes one at a time, until the disk refuses.
            while (fill.put('f') && fill.flush()) {
            }
        }
    }
    void makeRoom() { fs::remove(disk_ + "/filler"); }

    json fileEntries() const { return readableEntries(store_, nullptr, look_); }

    testing_support::TempDir tmp_{"flipwall-disk"};
    const std::string root_ = tmp_.path(), disk_ = root_ + "/disk", look_ = root_ + "/look";
    std::string store_, skip_;
    bool mounted_ = false;
};

TEST_F(SmallDisk, SixtyThousandFramesOfPlayOnAFreshStoreAreAllInTheFile) {
    if (!mounted_) GTEST_SKIP() << skip_;
    for (const std::uintmax_t room : {200u << 10, 2u << 20}) {
        SCOPED_TRACE(std::to_string(room >> 10) + " KB free");
        for (const auto& e : fs::directory_iterator(disk_)) fs::remove(e.path());
        leaveRoom(room);
        const GameRun run = runGame({"--store", store_, "--scene", "1", "--set", "lvl_type=1", "--autoplay", "--frames",
                                     "60000", "--dump-store", "--log", "/dev/null"});
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.stderrText, "") << "nothing to say about saving";
        const json played = run.json(0);
        EXPECT_GE(played.value("lvl_e", 0), 10) << played;
        std::string integrity;
        EXPECT_EQ(readableEntries(store_, &integrity, look_), played);
        EXPECT_EQ(integrity, "ok");
    }
}

TEST_F(SmallDisk, WritesFasterThanTheCheckpointsStartTheWalOverInItsOwnRoom) {
    if (!mounted_) GTEST_SKIP() << skip_;
    // A store in use: its keys are in the file (a checkpoint has given the file its pages).
    for (int i = 0; i < 8; ++i)
        engine::openStore(store_, game::storeOwner(), engine::standardError())->setInt("k" + std::to_string(i), 0);
    leaveRoom(160u << 10);
    engine::StringSink diag;
    auto store = engine::openStore(store_, game::storeOwner(), diag);
    ASSERT_FALSE(store->isMemory()) << diag.str();
    std::vector<std::string> said;
    store->setNotices([&](const std::string& line) { said.push_back(line); });
    // 20,000 commits, 80 MB of -wal, with no pause for the checkpoint thread to catch up.
    for (int i = 0; i < 20000; ++i) store->setInt("k" + std::to_string(i % 8), i);
    EXPECT_TRUE(said.empty()) << said.front();
    EXPECT_EQ(store->getInt("k7"), 19999);
    store.reset();
    EXPECT_EQ(fileEntries().value("k6", 0), 19998);
}

TEST_F(SmallDisk, AFullDiskAtStartStillShowsTheSavedState) {
    if (!mounted_) GTEST_SKIP() << skip_;
    ASSERT_EQ(runGame({"--store", store_, "--set", "gold=1000", "--set", "2=1", "--frames", "2"}).status, 0);
    const std::string saved = readBytes(store_);
    leaveRoom(0);
    const GameRun run = runGame({"--store", store_, "--frames", "60", "--dump-store", "--log", "/dev/null"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, "progress cannot be saved: the disk is full\n");
    const json shown = run.json(0);
    EXPECT_EQ(shown.value("gold", 0), 1000) << shown;
    EXPECT_EQ(shown.value("2", 0), 1) << shown;
    EXPECT_TRUE(readBytes(store_) == saved) << "the file changed";
    EXPECT_FALSE(fs::exists(store_ + "-wal"));
    EXPECT_FALSE(fs::exists(store_ + "-shm"));
}

TEST_F(SmallDisk, APurchaseOnAFullDiskLandsOnceThereIsRoom) {
    if (!mounted_) GTEST_SKIP() << skip_;
    ASSERT_EQ(runGame({"--store", store_, "--set", "gold=1000", "--frames", "2"}).status, 0);
    leaveRoom(0);
    const std::string log = root_ + "/log.txt";
    // No --frames: it plays until it is stopped.
    RunningGame game({"--store", store_, "--log", log, "--press", "shop@60", "--press", "2@100"});
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.waitForStderr("progress cannot be saved: the disk is full\n")) << game.stderrText();
    // The hero's price is logged at the purchase; once it is there, the purchase has been made.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readBytes(log).find("\n100\n") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    json now = fileEntries();
    EXPECT_EQ(now.value("gold", 0), 1000) << "the file took the purchase on a full disk? " << now;
    EXPECT_EQ(now.count("2"), 0u) << now;

    makeRoom();
    ASSERT_TRUE(game.waitForStderr("progress is saved again\n")) << game.stderrText();
    now = fileEntries();
    EXPECT_EQ(now.value("gold", 0), 900) << now;
    EXPECT_EQ(now.value("2", 0), 1) << now;
    const GameRun stopped = game.stop();
    EXPECT_EQ(linesWith(stopped.stderrText, "progress"), 2) << stopped.stderrText;
    EXPECT_EQ(linesWith(readBytes(log), "progress"), 2) << "the log tells it too";
    std::string integrity;
    now = readableEntries(store_, &integrity, look_);
    EXPECT_EQ(integrity, "ok");
    EXPECT_EQ(now.value("gold", 0), 900) << now;
    EXPECT_EQ(now.value("2", 0), 1) << now;
}

}  // namespace
