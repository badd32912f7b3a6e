// Replays of the game's runs through the binary: what --record writes, --replay plays to the
// same end in every mode, on any store, without touching the store it is started on; and what
// cannot be played is one line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/replay/Replay.h"
#include "tests/support/RunGame.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::runGame;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kDumps = {"--dump-store", "--dump-scene", "--dump-world"};

class ReplayRuns : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.made()) << dir_.error(); }
    std::string file(const std::string& name) const { return dir_.path() + "/" + name; }

    testing_support::TempDir dir_{"flipwall-replays"};
};

// The first run of a process replayed on the same start: the three dumps are the same lines.
TEST_F(ReplayRuns, EveryModeReplaysToTheSameStoreSceneAndWorld) {
    struct Mode {
        const char* name;
        const char* seed;                // one with which the bot lives through the minute
        std::vector<std::string> start;  // the store the run begins on, and its scene
    };
    const Mode modes[] = {
        {"easy", "11", {"--scene", "1", "--set", "lvl_type=1", "--set", "lvl_cur=1", "--set", "gold=40"}},
        {"medium", "12", {"--scene", "1", "--set", "lvl_type=11", "--set", "lvl_cur=4", "--set", "lvl_m=4"}},
        {"hard", "14", {"--scene", "1", "--set", "lvl_type=111", "--set", "lvl_cur=7", "--set", "CurrentHero=3"}},
        {"hard mode", "3", {"--scene", "1", "--set", "lvl_type=2", "--set", "lvl_cur=1", "--set", "hard=2"}},
        {"timer", "7", {"--scene", "timelaps", "--set", "lvl_type=3", "--set", "lvl_cur=500", "--set", "timer=30"}},
    };
    for (const Mode& m : modes) {
        const std::string code = file(std::string(m.name) + ".replay");
        const std::vector<std::string> common = {"--store", ":memory:", "--seed", m.seed};
        auto recorded =
            runGame(plus(plus(plus(common, m.start), {"--autoplay", "--frames", "3600", "--record", code}), kDumps));
        ASSERT_EQ(recorded.status, 0) << m.name << ": " << recorded.stderrText;
        ASSERT_EQ(recorded.stdoutLines.size(), 3u) << m.name;
        ASSERT_EQ(recorded.json(0).value("Death", 0), 0) << m.name << ": the bot died, so this is not the first run";

        std::vector<std::string> sets;  // the same store as the recording started on, without the scene
        for (std::size_t i = 2; i + 1 < m.start.size(); i += 2) sets.insert(sets.end(), {m.start[i], m.start[i + 1]});
        auto replayed = runGame(plus(plus(plus(common, sets), {"--replay", code}), kDumps));
        ASSERT_EQ(replayed.status, 0) << m.name << ": " << replayed.stderrText;
        EXPECT_EQ(replayed.stderrText, "") << m.name;
        ASSERT_EQ(replayed.stdoutLines.size(), 3u) << m.name;
        EXPECT_EQ(replayed.stdoutLines[0], recorded.stdoutLines[0]) << m.name << ": the store";
        EXPECT_EQ(replayed.stdoutLines[1], recorded.stdoutLines[1]) << m.name << ": the scene";
        EXPECT_EQ(replayed.stdoutLines[2], recorded.stdoutLines[2]) << m.name << ": the world";
    }
}

// What the run itself is: every object of its scene, the world, and the store's keys it used.
struct RunEnd {
    nlohmann::json scene, world, store;
};
RunEnd runEnd(const testing_support::GameRun& run) {
    RunEnd end{nlohmann::json::array(), run.json(2), run.json(0)};
    // The ad channel is not the run's: it counts the time since its last ad across scenes. Nor
    // is the ghost: it is drawn from the player's best run, which a replay does not race.
    for (const auto& o : run.json(1))
        if (o["name"] != "ADS" && o["name"] != "ghost") end.scene.push_back(o);
    return end;
}

TEST_F(ReplayRuns, ARunAfterTheMenuOrADeathPlaysTheSameOnAnyStore) {
    struct Case {
        const char* what;
        std::vector<std::string> play;
        int deaths;  // at least, before the run recorded
    };
    const Case cases[] = {
        {"easy from the menu",
         {"--set", "first=1", "--press", "play@60", "--press", "easy@160", "--autoplay", "--frames", "3000"},
         0},
        // Without the bot the hero dies at once, again and again: the last life is recorded,
        // raced by the ghost of the best one.
        {"hard levels after deaths", {"--scene", "1", "--set", "lvl_type=111", "--frames", "1500"}, 2},
    };
    for (const Case& c : cases) {
        const std::string code = file("run.replay");
        auto recorded = runGame(plus(plus({"--store", ":memory:", "--seed", "7", "--record", code}, c.play), kDumps));
        ASSERT_EQ(recorded.status, 0) << c.what << ": " << recorded.stderrText;
        EXPECT_GE(recorded.json(0).value("Death", 0), c.deaths) << c.what;
        const RunEnd want = runEnd(recorded);
        // On a store of other values: the run still reads what it read when it was played.
        for (const std::vector<std::string>& store : {std::vector<std::string>{},
                                                      {"--set", "gold=999", "--set", "lvl_type=2", "--set", "lvl_cur=9",
                                                       "--set", "Death=40", "--set-text", "Gift=05"}}) {
            auto replayed =
                runGame(plus(plus({"--store", ":memory:", "--seed", "7", "--replay", code}, store), kDumps));
            ASSERT_EQ(replayed.status, 0) << c.what << ": " << replayed.stderrText;
            const RunEnd got = runEnd(replayed);
            EXPECT_EQ(got.scene, want.scene) << c.what;
            EXPECT_EQ(got.world, want.world) << c.what;
            const engine::Replay replay = engine::fromCode(readFile(code));
            ASSERT_FALSE(replay.store.empty());
            for (const auto& [key, value] : replay.store)
                EXPECT_EQ(got.store.value(key, nlohmann::json()), want.store.value(key, nlohmann::json())) << key;
        }
    }
}

TEST_F(ReplayRuns, WatchingLeavesTheStoreFileAsItWas) {
    const std::string store = file("store.sqlite");
    const std::string code = file("run.replay");
    ASSERT_EQ(runGame({"--store", store, "--scene", "1", "--set", "lvl_type=1", "--set", "gold=77", "--autoplay",
                       "--frames", "1200", "--record", code})
                  .status,
              0);
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        if (e.path().string().rfind(store, 0) == 0) before.emplace_back(e.path().string(), readFile(e.path().string()));
    ASSERT_FALSE(before.empty());

    auto replayed = runGame({"--store", store, "--replay", code, "--dump-store"});
    ASSERT_EQ(replayed.status, 0) << replayed.stderrText;
    EXPECT_NE(replayed.json(0).value("Jumps", 0), 0) << "the replay's own store, with its leaps";
    std::vector<std::pair<std::string, std::string>> after;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        if (e.path().string().rfind(store, 0) == 0) after.emplace_back(e.path().string(), readFile(e.path().string()));
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_TRUE(before == after) << "the store's files changed";
}

// A bug report can replay the run it happened in: every missing-object stop of a run names the
// file with the run's replay, which plays the same stops again; a crash names its run's file.
TEST_F(ReplayRuns, AStopAndACrashNameTheReplayOfTheirRun) {
    // Without the bot the hero dies: until the reload the camera's follower finds no hero.
    auto traced =
        runGame({"--store", ":memory:", "--scene", "1", "--set", "lvl_type=1", "--frames", "1200", "--trace-stops"});
    ASSERT_EQ(traced.status, 0);
    const std::string marker = " (the run's replay: ";
    std::map<std::string, std::vector<std::string>> stopsByFile;
    std::istringstream lines(traced.stderrText);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(marker);
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(line.back(), ')');
        const std::string file = line.substr(at + marker.size(), line.size() - at - marker.size() - 1);
        stopsByFile[file].push_back(line.substr(0, at));
    }
    ASSERT_FALSE(stopsByFile.empty());
    for (const auto& [file, stops] : stopsByFile) {
        auto replayed = runGame({"--store", ":memory:", "--replay", file, "--trace-stops"});
        EXPECT_EQ(replayed.status, 0) << replayed.stderrText;
        std::string want;
        for (const auto& s : stops) want += s + "\n";
        EXPECT_EQ(replayed.stderrText, want) << file;
        std::filesystem::remove(file);
    }

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the sanitizer its own report of a crash comes first";
#endif
    testing_support::RunningGame game(
        {"--store", ":memory:", "--scene", "1", "--set", "lvl_type=1", "--autoplay", "--frames", "1000000000"});
    ASSERT_TRUE(game.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto crashed = game.end(SIGSEGV);
    EXPECT_EQ(crashed.status, 128 + SIGSEGV) << "the crash still ends the game as one";
    const std::string said = "flipwall: crashed (signal 11) in a run; its replay: ";
    ASSERT_EQ(crashed.stderrText.rfind(said, 0), 0u) << crashed.stderrText;
    const std::string file = crashed.stderrText.substr(said.size(), crashed.stderrText.size() - said.size() - 1);
    auto replayed = runGame({"--store", ":memory:", "--replay", file, "--dump-world"});
    EXPECT_EQ(replayed.status, 0) << replayed.stderrText;
    EXPECT_EQ(replayed.json(0)["scene"], "1");
    std::filesystem::remove(file);
}

TEST_F(ReplayRuns, WhatCannotBePlayedIsOneLineAndExitTwo) {
    const std::string code = file("run.replay");
    ASSERT_EQ(
        runGame({"--store", ":memory:", "--scene", "1", "--set", "lvl_type=1", "--frames", "120", "--record", code})
            .status,
        0);
    const engine::Replay good = engine::fromCode(readFile(code));
    engine::Replay otherVersion = good;
    otherVersion.dataVersion ^= 1;
    engine::Replay otherScene = good;
    otherScene.scene = "level9";
    std::string damaged = engine::toCode(good);
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'x' ? 'y' : 'x';
    const std::string big = file("big.replay");
    std::ofstream(big) << std::string(1 << 20, 'A');

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--replay", file("missing.replay")}, "there is no file"},
        {{"--replay", damaged}, "the replay is damaged or incomplete"},
        {{"--replay", big}, "is too large for a replay"},
        {{"--replay", engine::toCode(otherVersion)}, "the replay was played on another version of the game"},
        {{"--replay", engine::toCode(otherScene)}, "the replay's scene 'level9' is not in this game"},
        {{"--replay", code, "--record", file("again.replay")}, "plays the replay's own scene"},
    };
    for (const Case& c : cases) {
        auto run = runGame(plus({"--store", ":memory:", "--dump-store"}, c.args));
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_TRUE(run.stdoutLines.empty()) << c.says << ": nothing played";
        EXPECT_EQ(run.stderrText.rfind("--replay: ", 0), 0u) << run.stderrText;
        EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    }
    auto none = runGame({"--store", ":memory:", "--frames", "30", "--record", file("none.replay")});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.stderrText.find("--record: no run was played"), 0u) << none.stderrText;
}

}  // namespace
