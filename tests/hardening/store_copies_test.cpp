// Two copies of the game on one store file, through the real binary: the first keeps the file,
// the second plays on a copy of what the first has saved and writes nothing; the lock the first
// holds ends with it, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/RunGame.h"
#include "tests/support/StoreFile.h"
#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;
using testing_support::GameRun;
using testing_support::readableEntries;
using testing_support::runGame;
using testing_support::RunningGame;

// What a game said about its store: the lines of its own and the lines about saving.
std::vector<std::string> storeLines(const std::string& stderrText) {
    return testing_support::linesStartingWith(stderrText, {"store:", "progress"});
}

// Whether another process holds the store's lock now.
bool lockHeld(const std::string& store) {
    const int fd = open(store.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);  // ends our lock, when we got it
    return held;
}

bool waitForLock(const std::string& store) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!lockHeld(store)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class TwoCopies : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.made()) << dir_.error(); }
    testing_support::TempDir dir_{"flipwall-copies"};
    const std::string store_ = dir_.path() + "/store.sqlite";
};

TEST_F(TwoCopies, TheSecondNeverLowersWhatTheFirstSaves) {
    // The first climbs the easy levels from level 10; the second starts below it, at level 1.
    ASSERT_EQ(runGame({"--store", store_, "--set", "lvl_e=10", "--set", "gold=500", "--frames", "2"}).status, 0);
    const std::vector<std::string> easy = {"--store",    store_,       "--scene",      "1",     "--set",
                                           "lvl_type=1", "--autoplay", "--dump-store", "--log", "/dev/null"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = easy;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    RunningGame first(with({"--set", "lvl_cur=10", "--frames", "40000"}));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitForLock(store_));
    const GameRun second =
        runGame(with({"--set", "lvl_cur=1", "--set", "lvl_e=1", "--set-text", "Probe=second", "--frames", "4000"}));
    ASSERT_EQ(second.status, 0) << second.stderrText;
    const std::vector<std::string> said = storeLines(second.stderrText);
    ASSERT_EQ(said.size(), 1u) << second.stderrText;
    EXPECT_NE(said[0].find(store_ + " is in use by another copy of the game"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("will not be kept"), std::string::npos) << said[0];
    const json secondSaw = second.json(0);
    EXPECT_EQ(secondSaw.value("gold", 0) >= 500, true) << "it played on the saved state: " << secondSaw;
    EXPECT_TRUE(lockHeld(store_)) << "the second copy ended while the first still plays";

    const GameRun firstRun = first.finish();
    ASSERT_EQ(firstRun.status, 0) << firstRun.stderrText;
    EXPECT_TRUE(storeLines(firstRun.stderrText).empty()) << firstRun.stderrText;
    const json firstEnded = firstRun.json(0);
    EXPECT_GT(firstEnded.value("lvl_e", 0), 10) << firstEnded;
    EXPECT_EQ(firstEnded.count("Probe"), 0u) << "the second copy wrote to the file";
    EXPECT_EQ(readableEntries(store_), firstEnded) << "the file holds what the first copy ended with";
}

TEST_F(TwoCopies, TheLockEndsWithAKilledGame) {
    RunningGame killed({"--store", store_, "--set", "gold=77"});
    ASSERT_TRUE(killed.started());
    ASSERT_TRUE(waitForLock(store_));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readableEntries(store_).value("gold", 0) != 77 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    killed.stop();
    EXPECT_FALSE(lockHeld(store_));
    const GameRun next = runGame({"--store", store_, "--set", "Jumps=3", "--frames", "2", "--dump-store"});
    ASSERT_EQ(next.status, 0) << next.stderrText;
    EXPECT_TRUE(storeLines(next.stderrText).empty()) << next.stderrText;
    EXPECT_EQ(next.json(0).value("gold", 0), 77);
    EXPECT_EQ(readableEntries(store_).value("Jumps", 0), 3) << "the next game keeps what it writes";
}

}  // namespace
