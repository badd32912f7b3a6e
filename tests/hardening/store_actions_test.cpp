// Every player action that writes several store keys, played through the real game binary and
// killed at each of its writes (FLIPWALL_STORE_FAULTS=kill@N, before the Nth write to a SQLite
// file, N = 1, 2, ... until a run ends by itself): after every kill the file is sound and holds
// all of the action or none of it.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/RunGame.h"
#include "tests/support/StoreFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::GameRun;
using testing_support::readableEntries;
using testing_support::readBytes;
using testing_support::writeBytes;

// A key the store lacks reads as 0, so a record never written and one written as 0 compare equal;
// a key that holds text makes value() throw instead.
int at(const json& store, const char* key) { return store.value(key, 0); }
std::string textAt(const json& store, const char* key) { return store.value(key, std::string()); }

// One row of the table: setup makes the starting store once, and play is repeated from a copy of
// it for every kill.
struct Action {
    const char* name;
    std::vector<std::string> setup;  // --set flags of the run that makes the store
    std::vector<std::string> play;   // the run that is killed
    // Given the store before the action and after the whole action: "" when `now` holds all of
    // the action or none of it, else what is wrong.
    std::function<std::string(const json& before, const json& whole, const json& now)> allOrNone;
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const Action& a, std::ostream* os) { *os << a.name; }

// The empty string means the check passed; a store that matches neither state gives `what` as the
// failure text.
std::string unlessEither(bool all, bool none, const char* what) { return all || none ? "" : what; }

std::vector<Action> actions() {
    const std::vector<std::string> quietLog = {"--log", "/dev/null"};
    // Appends the log flags to each killed run; the capture by reference is enough because flags
    // is called only while the table is being built.
    auto flags = [&](std::vector<std::string> v) {
        v.insert(v.end(), quietLog.begin(), quietLog.end());
        return v;
    };
    return {
        {"purchase",
         {"--set", "gold=1000"},
         flags({"--press", "shop@60", "--press", "2@100", "--frames", "130"}),
         [](const json& before, const json& whole, const json& now) {
             // The price is taken from the whole run, not written here. A store with the hero at 1
             // and still 1000 coins matches neither line, and nor does one that has paid without
             // the hero.
             const bool all = at(now, "2") == 1 && at(now, "gold") == at(whole, "gold");
             const bool none = at(now, "2") == 0 && at(now, "gold") == at(before, "gold");
             return unlessEither(all, none, "the coins and the hero parted");
         }},
        {"daily gift",
         {"--set", "gold=200", "--set-text", "Gift=01"},
         flags({"--date", "2026-05-18T10:00:00", "--press", "daily_bonus@60", "--frames", "80"}),
         [](const json& before, const json&, const json& now) {
             // The run's date is the 18th, so the whole action turns "01" and 200 coins into "18"
             // and 250; "18" with 200 coins is the torn state.
             const bool all = textAt(now, "Gift") == "18" && at(now, "gold") == at(before, "gold") + 50;
             const bool none = textAt(now, "Gift") == "01" && at(now, "gold") == at(before, "gold");
             return unlessEither(all, none, "the day and the coins parted");
         }},
        {"video reward",
         {"--set", "gold=200"},
         flags({"--date", "2026-05-18T10:00:00", "--press", "get_coin@60", "--frames", "500"}),
         [](const json& before, const json&, const json& now) {
             // The day's request is spent at the touch; the pay of the watched video is one write.
             const int paid = at(now, "gold") - at(before, "gold");
             // A kill between the request and the pay is legitimate, so both 200 and 300 coins
             // pass here; any other sum is reported with its amount.
             if (paid != 0 && paid != 100) return std::string("paid ") + std::to_string(paid);
             return unlessEither(paid == 0 || textAt(now, "RewardBonus") == "18", true, "paid before the request");
         }},
        {"launch",
         {"--set", "lvl_e=7", "--set", "lvl_type=3", "--set", "lvl_cur=500"},
         flags({"--press", "play@2", "--press", "easy@45", "--frames", "110"}),
         [](const json&, const json&, const json& now) {
             // The easy mode takes its level from lvl_e, so mode 3 at 500 becomes mode 1 at 7.
             // Mode 1 at 500 would start the easy game on the timer mode's number.
             const bool all = at(now, "lvl_type") == 1 && at(now, "lvl_cur") == 7;
             const bool none = at(now, "lvl_type") == 3 && at(now, "lvl_cur") == 500;
             return unlessEither(all, none, "the mode and the level parted");
         }},
        {"level-up",
         {"--set", "lvl_type=1", "--set", "lvl_cur=1", "--set", "lvl_e=1", "--set", "gold=100"},
         flags({"--scene", "1", "--autoplay", "--frames", "1700"}),
         [](const json& before, const json& whole, const json& now) {
             // Without this, a bot that never finished the level would leave every kill looking
             // like "none". The run must end at exactly level 2, so a change to the frame count or
             // the bot's pace can fail here.
             if (at(whole, "lvl_e") != 2) return std::string("the run did not reach level 2: ") + whole.dump();
             // Level 2 pays 6 and a coin 5: a level without its pay leaves the wrong remainder.
             const int coins = at(now, "gold") - at(before, "gold");
             // The bot may have picked up coins before the kill, so the sum is not fixed. With two
             // coins and the pay it is 16, and (16 - 6) % 5 is 0; the level stored without its pay
             // gives 10, and (10 - 6) % 5 is 4.
             const bool all = at(now, "lvl_e") == 2 && at(now, "lvl_cur") == 2 && at(now, "WithoutDeath") == 1 &&
                              coins >= 6 && (coins - 6) % 5 == 0;
             // The reverse tear is caught too: pay stored without the level gives 16 after two
             // coins, and 16 % 5 is 1.
             const bool none = at(now, "lvl_e") == 1 && at(now, "lvl_cur") == 1 && at(now, "WithoutDeath") == 0 &&
                               coins >= 0 && coins % 5 == 0;
             return unlessEither(all, none, "the level, its record and its pay parted");
         }},
        {"death in the timer mode",
         {"--set", "lvl_type=3", "--set", "lvl_cur=500", "--set", "Death=5"},
         flags({"--scene", "timelaps", "--frames", "420"}),
         [](const json& before, const json& whole, const json& now) {
             // Exactly one death is expected, so a run long enough for a second one fails here as
             // well.
             if (at(whole, "Death") != 6) return std::string("no death in the run: ") + whole.dump();
             // The place must follow from the record of the same death: a timer of 10 goes with
             // 7932 - 970 = 6962, so a new timer beside the old place is rejected.
             const bool all = at(now, "Death") == 6 && at(now, "timer") == at(whole, "timer") &&
                              at(now, "rank_pos") == 7932 - 97 * at(whole, "timer");
             // Compared with the store before the action rather than with constants, because the
             // setup run may itself have left values under these keys.
             const bool none = at(now, "Death") == 5 && at(now, "timer") == at(before, "timer") &&
                               at(now, "rank_pos") == at(before, "rank_pos");
             return unlessEither(all, none, "the record, the place and the death parted");
         }},
        {"death in the hard mode",
         {"--set", "lvl_type=2", "--set", "lvl_cur=1", "--set", "Death=5"},
         flags({"--scene", "1", "--frames", "600"}),
         [](const json& before, const json& whole, const json& now) {
             if (at(whole, "Death") != 6) return std::string("no death in the run: ") + whole.dump();
             // The death is on level 1, so the record becomes 1; six deaths with the earlier
             // record match neither line.
             const bool all = at(now, "Death") == 6 && at(now, "hard") == 1;
             const bool none = at(now, "Death") == 5 && at(now, "hard") == at(before, "hard");
             return unlessEither(all, none, "the record and the death parted");
         }},
    };
}

// GoogleTest builds a new fixture for each action, so no two actions share a folder or a store.
class KilledAtEveryWrite : public ::testing::TestWithParam<Action> {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.made()) << tmp_.error(); }

    // Runs the game on `path`, killed before its Nth write when `killAt` > 0.
    GameRun play(const std::string& path, const std::vector<std::string>& args, int killAt = 0) {
        std::vector<std::string> all = {"--store", path};
        all.insert(all.end(), args.begin(), args.end());
        // The assignment stands in front of the command and so applies to that one run; with
        // killAt at 0 nothing is added and the run ends by itself.
        const std::string faults = killAt > 0 ? "FLIPWALL_STORE_FAULTS=kill@" + std::to_string(killAt) + " " : "";
        return testing_support::runCommand(faults + testing_support::gameCommand(all));
    }

    // A fresh copy of the prepared store at `path`.
    void copyBase(const std::string& path) {
        // A -wal left by the previous killed run could otherwise be replayed into the fresh copy.
        // Removing a file that does not exist is no error.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
        writeBytes(path, readBytes(base_));
    }

    // Must stay declared before dir_, which is initialised from its path.
    testing_support::TempDir tmp_{"flipwall-kills"};
    const std::string dir_ = tmp_.path();
    std::string base_;
};

TEST_P(KilledAtEveryWrite, LeavesAllOfTheActionOrNone) {
    const Action& a = GetParam();
    base_ = dir_ + "/base.sqlite";
    std::vector<std::string> setup = a.setup;
    // One frame is enough for the --set values to be stored, and it makes the setup run end by
    // itself.
    for (const char* f : {"--frames", "1", "--log", "/dev/null"}) setup.emplace_back(f);
    ASSERT_EQ(play(base_, setup).status, 0);
    // copyBase copies only the main file, so entries still waiting in a -wal would be missing from
    // every copy.
    ASSERT_FALSE(fs::exists(base_ + "-wal")) << "the store was not closed";
    const json before = readableEntries(base_);

    const std::string path = dir_ + "/store.sqlite";
    copyBase(path);
    const GameRun full = play(path, a.play);
    ASSERT_EQ(full.status, 0) << full.stderrText;
    const json whole = readableEntries(path);
    // If nothing changed, every kill would pass as "none" and prove nothing.
    ASSERT_NE(whole, before) << "the action wrote nothing";
    // The check is tried on the complete run first, so an action that missed its goal is reported
    // before any kill.
    ASSERT_EQ(a.allOrNone(before, whole, whole), "") << whole;

    int kills = 0;
    // Each round starts from the same base, so the Nth kill does not build on the one before; the
    // bound ends the loop even if no run finishes by itself.
    for (int n = 1; n < 1000; ++n) {
        copyBase(path);
        const GameRun run = play(path, a.play, n);
        if (run.status == 0) break;  // the run made fewer than n writes
        // 137 is how a shell reports a process ended by SIGKILL; a crash or an ordinary error exit
        // gives another status and stops the test.
        ASSERT_EQ(run.status, 128 + 9) << "kill@" << n << ": " << run.stderrText;
        ++kills;
        std::string integrity;
        const json now = readableEntries(path, &integrity);
        ASSERT_EQ(integrity, "ok") << "kill@" << n;
        // EXPECT rather than ASSERT, so one torn state does not hide those at later writes.
        EXPECT_EQ(a.allOrNone(before, whole, now), "") << "kill@" << n << ": " << now;
    }
    // If the fault setting had no effect, the first run would exit with 0 and the loop would end
    // with nothing tested.
    EXPECT_GT(kills, 0);
    std::cout << "[   INFO   ] " << a.name << ": killed at each of its run's " << kills << " writes\n";
}

// Test names may not hold spaces or hyphens, so "level-up" becomes "level_up". Names must also
// stay unique after this, so two actions may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(StoreActions, KilledAtEveryWrite, ::testing::ValuesIn(actions()), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
