// The runner's flags end to end: dumps, presses, scripted store values and bad flags.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/RunGame.h"
#include "tests/support/TempDir.h"

using testing_support::objectNamed;
using testing_support::runGame;

namespace {

// The macro comes from the build and must be a string. Tests that pass this folder run against
// small fixed scenes; tests that leave out "--scenes" run on the game's own data.
const std::string kScenes = std::string(FLIPWALL_SOURCE_DIR) + "/tests/data/runner";

// The first list is taken by value, so the caller's copy stays as it was and one base list can
// serve several runs with different endings.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts from the test scenes and SQLite's ":memory:" store, so a run leaves no store file behind
// for the next one to read. The caller's flags go last, which matters for a flag given without its
// value: nothing follows it that could be taken as one.
std::vector<std::string> with(std::vector<std::string> args) {
    std::vector<std::string> all = {"--scenes", kScenes, "--store", ":memory:"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The dump flags are given as world, scene, store, the reverse of the order expected on stdout, so
// the test shows that the output order does not follow the command line. The store keys are also
// set b first and come out a first.
TEST(Runner, DumpsComeInTheOrderStoreSceneWorldEachOnItsOwnLine) {
    auto run = runGame(with({"--frames", "3", "--set", "b=-2147483648", "--set", "a=7", "--set-text", "c=день",
                             "--dump-world", "--dump-scene", "--dump-store"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // This must stop the test on a mismatch, because the lines below index into the output.
    ASSERT_EQ(run.stdoutLines.size(), 3u);
    EXPECT_EQ(run.stdoutLines[0], R"({"a":7,"b":-2147483648,"c":"день"})");

    auto scene = run.json(1);
    auto inner = objectNamed(scene, "inner");
    ASSERT_FALSE(inner.is_null());
    EXPECT_EQ(inner["parent"], "label");
    EXPECT_EQ(inner["template"], nullptr);
    EXPECT_EQ(inner["active"], true);
    // Position and rotation are compared with a tolerance because they may carry rounding; the
    // scale of -1 below is exact.
    EXPECT_NEAR(inner["position"][0].get<double>(), 0.5, 1e-6);
    EXPECT_NEAR(inner["position"][1].get<double>(), -3, 1e-6);
    EXPECT_NEAR(inner["rotation"][2].get<double>(), 30, 1e-3);
    EXPECT_EQ(inner["scale"][0], -1);
    auto label = objectNamed(scene, "label");
    EXPECT_EQ(label["text"], "Привет 13");
    auto button = objectNamed(scene, "button");
    EXPECT_EQ(button["sprite"], "square");
    EXPECT_EQ(button["color"], nlohmann::json::parse("[1,0.5,0,1]"));
    EXPECT_EQ(button["tag"], "Pressable");

    auto world = run.json(2);
    EXPECT_EQ(world["scene"], "boot");
    EXPECT_EQ(world["scene_index"], 0);
    EXPECT_EQ(world["time_scale"], 1);
    // No --dt is given, so this also pins the default step: 3 frames of 1/60 s make 0.05 s.
    EXPECT_NEAR(world["game_time"].get<double>(), 3.0 / 60, 1e-6);
    // 9.8100004196167 is 9.81 held as a float and written out as a double. JSON numbers are
    // compared exactly, so a plain 9.81 here would fail.
    EXPECT_EQ(world["gravity"], nlohmann::json::parse("[9.8100004196167,0]"));
    EXPECT_EQ(world["volume"], 1);
    EXPECT_TRUE(world["music"].is_object());
}

// A press that finds no target on screen at its frame ends the run with status 3 and a message
// naming the object and the frame. Frames count from 0, so five frames are 0 to 4: "@4" is still
// reached, "@9" is not.
TEST(Runner, PressesMustLandOnScreen) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--frames", "5", "--press", "button@2"}, 0, ""},
        {{"--frames", "5", "--tap", "10,10@0"}, 0, ""},
        {{"--frames", "5", "--press", "far away@1"}, 3, "'far away' is off the screen at frame 1"},
        {{"--frames", "5", "--press", "nobody@4"}, 3, "'nobody' is not found at frame 4"},
        {{"--frames", "5", "--press", "nobody@9"}, 0, ""},  // after the last frame: never pressed
    };
    for (const auto& c : cases) {
        auto run = runGame(with(c.args));
        // Index 3 is the value of --press or --tap, used to tell the rows apart in a failure. A
        // new row therefore needs at least four arguments.
        EXPECT_EQ(run.status, c.status) << c.args[3] << "\n" << run.stderrText;
        // An empty text means the row expects no message, and its stderr is then not checked.
        if (!c.says.empty()) {
            EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
        }
    }
}

TEST(Runner, BadFlagsNameTheFlagAndExitTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string flag;
    };
    const std::vector<Case> cases = {
        {{"--frames", "-1"}, "--frames"},
        {{"--frames", "abc"}, "--frames"},
        {{"--frames"}, "--frames"},
        {{"--dt", "0"}, "--dt"},
        {{"--dt", "nan"}, "--dt"},
        {{"--dt", "inf"}, "--dt"},
        {{"--seed", "99999999999"}, "--seed"},
        {{"--press", "button"}, "--press"},
        {{"--press", "@3"}, "--press"},
        {{"--tap", "1@3"}, "--tap"},
        {{"--set", "KEY"}, "--set"},
        {{"--set", "KEY=2147483648"}, "--set"},
        {{"--set", "=5"}, "--set"},
        {{"--set-text", "KEY"}, "--set-text"},
        {{"--date", "2026-02-30T10:00:00"}, "--date"},
        {{"--date", "2026-12-23 10:00:00"}, "--date"},
        {{"--scene", "nowhere"}, "--scene"},
        {{"--headless=yes"}, "--headless"},
        {{"--bogus"}, "--bogus"},
        {{"--frames", "99999999999999999999"}, "--frames"},  // beyond 64 bits
        {{"--frames", "1\n2"}, "--frames"},                  // still one line
        {{""}, "\"\""},                                      // an empty argument
        {{"--dt", "-0.5"}, "--dt"},
        {{"--date", "2026-12-23T24:00:00"}, "--date"},
        {{"--log", "/nonexistent-folder/log.txt"}, "--log"},
        {{"--record", "/nonexistent-folder/run.replay"}, "--record"},
        {{"--replay", ""}, "--replay"},
        // The game modules' own flags.
        {{"--autoplay=1"}, "--autoplay"},
        {{"--ads-fill", "1.5"}, "--ads-fill"},
        {{"--ads-delay", "-1"}, "--ads-delay"},
        {{"--ads-first-after", "-1"}, "--ads-first-after"},
        {{"--ads-min-interval", "soon"}, "--ads-min-interval"},
        {{"--ads-show-delay", "nan"}, "--ads-show-delay"},
        {{"--random-taps", "0"}, "--random-taps"},
        {{"--stats-csv", "/nonexistent-folder/stats.csv"}, "--stats-csv"},
        {{"--stats-every", "0"}, "--stats-every"},
        {{"--config", "/tmp"}, "--config"},        // a directory
        {{"--config", "/dev/zero"}, "--config"},   // a device that never ends
        {{"--config", FLIPWALL_BIN}, "--config"},  // larger than 1 MB
    };
    for (const auto& c : cases) {
        auto run = runGame(with(c.args));
        EXPECT_EQ(run.status, 2) << c.flag;
        EXPECT_EQ(run.stderrText.rfind(c.flag, 0), 0u) << "stderr: " << run.stderrText;
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
        EXPECT_TRUE(run.stdoutLines.empty());
    }
}

TEST(Runner, HelpListsEveryFlag) {
    auto run = runGame({"--help"});
    EXPECT_EQ(run.status, 0);
    std::string all;
    for (const auto& l : run.stdoutLines) all += l + "\n";
    // Two spaces before and one after make the match exact. Without the last space, the line for
    // "--set-text" would satisfy "--set", and "--scenes" would satisfy "--scene".
    for (const char* f :
         {"--headless",   "--frames",     "--dt",           "--seed",   "--store",  "--set",        "--set-text",
          "--log",        "--lang",       "--date",         "--scene",  "--press",  "--tap",        "--dump-store",
          "--dump-scene", "--dump-world", "--check-scenes", "--scenes", "--config", "--trace-stops"})
        EXPECT_NE(all.find(std::string("  ") + f + " "), std::string::npos) << f;
}

// The same menu run is made three times: with no log, with the log on stderr and with the log in a
// file. Comparing the last two texts needs the run to log the same values each time.
TEST(Runner, TheDebugLogGoesOnlyWhereLogSendsIt) {
    // The menu's movers write their glide factor to the debug log every frame.
    testing_support::TempDir dir("flipwall-log");
    ASSERT_TRUE(dir.made()) << dir.error();
    const std::string file = dir.path() + "/log.txt";
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    const std::vector<std::string> menu = {"--store", ":memory:", "--frames", "30"};

    auto plain = runGame(menu);
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.stderrText, "") << "a plain run says nothing";
    auto toStderr = runGame(plus(menu, {"--log", "-"}));
    ASSERT_EQ(toStderr.status, 0);
    // 29 out of 30 frames leaves room for one frame that logs nothing.
    EXPECT_GE(lines(toStderr.stderrText), 29) << toStderr.stderrText;
    auto toFile = runGame(plus(menu, {"--log", file}));
    ASSERT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.stderrText, "");
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, toStderr.stderrText) << "the same log, in the file";
    EXPECT_TRUE(dir.remove());
}

TEST(Runner, TraceStopsWritesOneLinePerMissingObjectStop) {
    // Without the bot the hero soon dies; until the reload the camera's follower finds no hero.
    const std::vector<std::string> run = {"--store", ":memory:",   "--scene",  "1",
                                          "--set",   "lvl_type=1", "--frames", "1200"};
    auto quiet = runGame(run);
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.stderrText, "");
    auto traced = runGame(plus(run, {"--trace-stops"}));
    ASSERT_EQ(traced.status, 0);
    std::istringstream in(traced.stderrText);
    int stops = 0;
    // Each names the replay of its run besides (the replay tests look at that file).
    const std::string marker = " (the run's replay: ";
    for (std::string line; std::getline(in, line); ++stops) {
        const auto at = line.find(marker);
        EXPECT_EQ(line.substr(0, at), "stop: tick of 'CameraWay' on 'Main Camera': missing object (empty reference)");
        if (at != std::string::npos)
            std::remove(line.substr(at + marker.size(), line.size() - at - marker.size() - 1).c_str());
    }
    EXPECT_GT(stops, 100) << "one a frame until the reload";
}

// The second run sets nothing, so 42 can come only from the file. The "nested" folder is not made
// here, so the runner has to create it.
TEST(Runner, StoreFilePersistsBetweenRuns) {
    testing_support::TempDir dir("flipwall-runner");
    ASSERT_TRUE(dir.made()) << dir.error();
    const std::string path = dir.path() + "/nested/store.sqlite";
    ASSERT_EQ(runGame({"--scenes", kScenes, "--store", path, "--frames", "1", "--set", "gold=42"}).status, 0);
    auto run = runGame({"--scenes", kScenes, "--store", path, "--frames", "1", "--dump-store"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.json(0)["gold"], 42);
    EXPECT_TRUE(dir.remove());
}

TEST(Runner, CheckScenesReportsEveryProblemWithFileObjectAndField) {
    testing_support::TempDir dir("flipwall-scenes");
    ASSERT_TRUE(dir.made()) << dir.error();
    const std::string d = dir.path();
    // Copies the valid scenes and then overwrites second.json with two faults: a picture that does
    // not exist and an unknown behaviour class. printf gets the JSON as an argument to '%s', so
    // nothing in it is read as a format.
    std::string cmd = "cp -r " + kScenes + "/. " + d +
                      " && printf '%s' '{\"objects\": [{\"name\": \"cam\", "
                      "\"sprite\": {\"picture\": \"nothing\"}}, {\"name\": \"b\", \"behaviours\": [{\"class\": "
                      "\"NoSuchClass\"}]}]}' > " +
                      d + "/second.json";
    ASSERT_EQ(system(cmd.c_str()), 0);
    auto run = runGame({"--scenes", d, "--check-scenes"}, false);
    EXPECT_EQ(run.status, 1);
    std::string all;
    for (const auto& l : run.stdoutLines) all += l + "\n";
    // Each part is searched for by itself, which leaves the layout of the report free to change.
    EXPECT_NE(all.find("second.json"), std::string::npos) << all;
    EXPECT_NE(all.find("cam"), std::string::npos) << all;
    EXPECT_NE(all.find("nothing"), std::string::npos) << all;
    EXPECT_NE(all.find("NoSuchClass"), std::string::npos) << all;
    auto ok = runGame({"--check-scenes"}, false);  // the game's own data
    // The check for an empty list is needed because the message is built from the first output
    // line, and a run may print none.
    EXPECT_EQ(ok.status, 0) << (ok.stdoutLines.empty() ? "" : ok.stdoutLines[0]);
    EXPECT_TRUE(dir.remove());
}

}  // namespace
