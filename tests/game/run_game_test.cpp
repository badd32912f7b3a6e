// The run as it ships: the project's own scene data through the game binary and the engine,
// with the checks of the data, the never-tapped hero, the bot over several levels and a
// long session whose object count must stay flat.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/data/SceneData.h"
#include "foundation/Keys.h"
#include "game/Game.h"
#include "harness/Bot.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PlayedGame.h"
#include "tests/support/RunGame.h"

using nlohmann::json;
using testing_support::runGame;

namespace {

namespace fs = std::filesystem;
// The macro is a string literal joined to "/scenes" at compile time, so the tests read the source
// tree's scenes whatever folder they are started from.
const std::string kScenes = FLIPWALL_SOURCE_DIR "/scenes";

// A file that cannot be opened gives an empty stream, and parse throws on that, so a mistyped file
// name ends the test instead of passing as empty data.
json readJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}
// The stream is a temporary, closed and flushed at the end of the statement, so the file is
// complete before the game process reads it.
void writeJson(const fs::path& p, const json& j) { std::ofstream(p) << j.dump(1); }

// A copy of the scene data in a temporary folder, removed at the end.
struct ScenesCopy {
    fs::path dir;
    ScenesCopy() {
        // mkdtemp writes the final name over the six X characters in place, so it needs a writable
        // string and not the path itself.
        std::string tmpl = (fs::temp_directory_path() / "flipwall-run-scenes-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        // The whole tree is copied, templates included, because the cases edit files in both
        // places and the game is then pointed at this folder alone.
        fs::copy(kScenes, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // The overload with an error code is used so that a failed removal cannot throw out of the
    // destructor.
    ~ScenesCopy() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Reads, changes and rewrites one file, named relative to the copy. The change works on the
    // parsed data in place, and an exception from it leaves the file as it was.
    void edit(const std::string& file, const std::function<void(json&)>& change) {
        json j = readJson(dir / file);
        change(j);
        writeJson(dir / file, j);
    }
};

// Returns a reference into the list, so an assignment through it changes the document itself. It
// looks at one level only: a nested object takes one call for each level. The throw keeps a
// renamed object from turning a case into a test of undamaged data.
json& objectNamed(json& list, const std::string& name) {
    for (auto& o : list) {
        if (o["name"] == name) return o;
    }
    throw std::runtime_error("no object " + name);
}
// Gives the first behaviour of that class, again as a reference into the document, and throws when
// the object has none.
json& behaviourOf(json& object, const std::string& cls) {
    for (auto& b : object["behaviours"]) {
        if (b["class"] == cls) return b;
    }
    throw std::runtime_error("no behaviour " + cls);
}

// rfind with position 0 can match only at the start, so this asks whether the line begins with a
// prefix: "templates/Element" takes in Element00 and Element08 alike, while a line that names
// "1.json" further on does not count.
bool mentionsRunData(const std::string& line) {
    for (const char* prefix : {"1.json", "timelaps.json", "templates/Element", "templates/Ship", "templates/Laser",
                               "templates/Attention", "templates/SpeedTrail", "templates/LevelBanner"}) {
        if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Only lines about the run's own files fail the test. The exit status is left out on purpose of
// the expectations, as a finding in some other scene would change it too.
TEST(RunSceneData, TheShippedRunScenesPassEveryCheck) {
    const auto run = runGame({"--check-scenes"}, false);
    for (const auto& line : run.stdoutLines) EXPECT_FALSE(mentionsRunData(line)) << line;
}

// One way to spoil the data: a label for the failure trace, the edit made on a fresh copy, and a
// piece of the line that the check has to print.
struct BrokenData {
    const char* what;
    std::function<void(ScenesCopy&)> breakIt;
    const char* message;
};

TEST(RunSceneData, TheChecksFindWhatWouldSpoilARun) {
    const std::vector<BrokenData> cases = {
        {"filler tagged NoMore",
         [](ScenesCopy& s) { s.edit("templates/Element00.json", [](json& j) { j["tag"] = "NoMore"; }); },
         "element 0 never carries the tag NoMore"},
        {"element without its trigger",
         [](ScenesCopy& s) { s.edit("templates/Element05.json", [](json& j) { j["behaviours"].erase(0); }); },
         "exactly one GeneratorOnLine"},
        {"gap without an enemy",
         [](ScenesCopy& s) {
             s.edit("templates/Element02.json",
                    [](json& j) { objectNamed(j["children"], "GapR")["tag"] = "Untagged"; });
         },
         "every wall gap has an Enemy behind it"},
        {"red ship off the centre line",
         [](ScenesCopy& s) {
             s.edit("templates/Element08.json", [](json& j) {
                 objectNamed(j["children"], "Switcher")["position"] = {0.5, 0};
             });
         },
         "origin on the centre line"},
        {"widening piece wider than a unit",
         [](ScenesCopy& s) {
             // The spike sits two levels down, inside SpikeGrow. Its box becomes 1.5 units wide,
             // over the limit of one; the height plays no part in the message expected.
             s.edit("templates/Element04.json", [](json& j) {
                 objectNamed(objectNamed(j["children"], "SpikeGrow")["children"], "Spike")["colliders"][0]["size"] = {
                     1.5, 0.7};
             });
         },
         "at most one unit wide"},
        {"ship that never leaves",
         [](ScenesCopy& s) { s.edit("templates/Ship03.json", [](json& j) { j.erase("behaviours"); }); },
         "never removes itself"},
        {"a first speed above level 2's",
         [](ScenesCopy& s) {
             // 5 is just over the 4.6 that the message names as the limit.
             s.edit("1.json",
                    [](json& j) { behaviourOf(objectNamed(j["objects"], "hero"), "Control")["fields"]["speed"] = 5; });
         },
         "at most 4.6"},
        {"a hero of the shop without a picture in the timer mode",
         [](ScenesCopy& s) {
             s.edit("timelaps.json", [](json& j) {
                 json& sprites = behaviourOf(objectNamed(j["objects"], "hero"), "Control")["fields"]["Sprites"];
                 // Keeps the pictures 0 to 6, seven in all, one short of the eight heroes the
                 // expected message counts. The list must hold at least seven for this to be a
                 // valid range.
                 sprites.erase(sprites.begin() + 7, sprites.end());
             });
         },
         "timelaps.json: hero: Control.Sprites: the shop sells 8 heroes but Sprites has 7 pictures"},
        {"too few placed elements",
         [](ScenesCopy& s) {
             s.edit("timelaps.json", [](json& j) {
                 auto& objects = j["objects"];
                 // Takes out Track18 to Track27, ten elements. Each is looked up again by name,
                 // since every erase shifts the ones behind it.
                 for (int k = 18; k <= 27; ++k)
                     objects.erase(
                         std::find(objects.begin(), objects.end(), objectNamed(objects, "Track" + std::to_string(k))));
                 // The generator must name an element that still exists; left on a removed one,
                 // the data would be broken in a second way, besides the short reach this case is
                 // about.
                 behaviourOf(objectNamed(objects, "GENERATION"), "Gener")["fields"]["LastElement"] = "Track17";
             });
         },
         "reach past the hero's ScaleWidth line"},
        {"a stop button too small for a finger",
         [](ScenesCopy& s) {
             s.edit("1.json", [](json& j) {
                 objectNamed(objectNamed(j["objects"], "Main Camera")["children"], "b_stop")["colliders"][0]["size"] = {
                     1.1, 1.1};
             });
         },
         "1.json: Main Camera/b_stop: the button's hit area is at least 60 game pixels"},
        {"stop right beside pause",
         [](ScenesCopy& s) {
             // Only x changes, so the button keeps its height and size and just the distance to
             // pause is spoilt.
             s.edit("timelaps.json", [](json& j) {
                 objectNamed(objectNamed(j["objects"], "Main Camera")["children"], "b_stop")["position"][0] = 2.8;
             });
         },
         "stop and pause are at least 20 game pixels"},
        {"the death overlay without its coin line",
         [](ScenesCopy& s) {
             s.edit("1.json", [](json& j) {
                 json& death = objectNamed(
                     objectNamed(objectNamed(j["objects"], "Main Camera")["children"], "overlays")["children"],
                     "death_overlay");
                 json& parts = death["children"];
                 // erase needs an iterator, so the part found by name is searched for again by
                 // value to get one.
                 parts.erase(std::find(parts.begin(), parts.end(), objectNamed(parts, "death_coins")));
             });
         },
         "death_overlay: needs a child 'death_coins'"},
    };
    for (const BrokenData& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case keeps one case's damage from showing up in the next.
        ScenesCopy copy;
        c.breakIt(copy);
        const auto run = runGame({"--check-scenes", "--scenes", copy.dir.string()}, false);
        EXPECT_EQ(run.status, 1);
        // One edit may set off several checks, so it is enough that some line contains the
        // message.
        EXPECT_TRUE(std::any_of(run.stdoutLines.begin(), run.stdoutLines.end(), [&](const std::string& l) {
            return l.find(c.message) != std::string::npos;
        })) << testing::PrintToString(run.stdoutLines);
    }
}

// A key absent from the dump reads as 0, so an expected 0 holds both for a counter never written
// and for one written as 0.
int storeValue(const json& dump, const char* key) { return dump.value(key, 0); }

TEST(RunGame, AHeroNeverTappedMeetsAnEnemyWithinAMinuteInEveryMode) {
    struct Mode {
        int code, level;
        const char* scene;
    };
    // Modes 1, 11, 111 and 2 start scene "1" at level 1, mode 3 starts "timelaps" at 500. With
    // three seeds each that makes 15 runs, each with its own store in memory, so no count carries
    // over.
    for (const Mode& m :
         {Mode{1, 1, "1"}, Mode{11, 1, "1"}, Mode{111, 1, "1"}, Mode{2, 1, "1"}, Mode{3, 500, "timelaps"}}) {
        for (const char* seed : {"1", "2", "3"}) {
            SCOPED_TRACE(std::to_string(m.code) + " seed " + seed);
            const auto run = runGame(
                {"--store", ":memory:", "--scene", m.scene, "--set", "lvl_type=" + std::to_string(m.code), "--set",
                 "lvl_cur=" + std::to_string(m.level), "--seed", seed, "--frames", "3600", "--dump-store"});
            // An assertion, because a run that failed may have no store dump to parse below.
            ASSERT_EQ(run.status, 0) << run.stderrText;
            EXPECT_GE(storeValue(run.json(0), keys::Death), 1);
            // Without this a death could come from a leap; zero jumps shows that the enemy was met
            // by standing still.
            EXPECT_EQ(storeValue(run.json(0), keys::Jumps), 0);
        }
    }
}

// 12000 frames are 200 seconds at 60 frames a second, for each of the two modes.
TEST(RunGame, TheBotClimbsLevelsInTheEasyModeAndDiesSomewhereInTheTimerMode) {
    const auto easy = runGame({"--store", ":memory:", "--scene", "1", "--set", "lvl_type=1", "--autoplay", "--frames",
                               "12000", "--dump-store", "--dump-world"});
    ASSERT_EQ(easy.status, 0) << easy.stderrText;
    const json store = easy.json(0);
    EXPECT_GE(storeValue(store, keys::lvl_e), 4) << store.dump();
    EXPECT_EQ(storeValue(store, keys::lvl_cur), storeValue(store, keys::lvl_e));
    EXPECT_GE(storeValue(store, keys::WithoutDeath), 3);
    EXPECT_GE(storeValue(store, keys::Dodge), 3);
    EXPECT_GT(storeValue(store, keys::Jumps), 20);
    // The bound is 27, so the level rewards in the sum, taken three times, have to be exceeded.
    EXPECT_GT(storeValue(store, keys::gold), 3 * (2 + 3 + 4)) << "level rewards and picked gold";
    // The second dump is the world's: after all the levels the game is still in the run scene.
    EXPECT_EQ(easy.json(1)["scene"], "1");

    const auto timer = runGame({"--store", ":memory:", "--scene", "timelaps", "--set", "lvl_type=3", "--set",
                                "lvl_cur=500", "--autoplay", "--frames", "12000", "--dump-store"});
    ASSERT_EQ(timer.status, 0) << timer.stderrText;
    const json t = timer.json(0);
    EXPECT_GE(storeValue(t, keys::Death), 1);
    EXPECT_GE(storeValue(t, keys::timer), 20);
    // Ties the rank to the stored time: a record of 20 s would give 7932 - 1940 = 5992. Both
    // values have to come from the same record.
    EXPECT_EQ(storeValue(t, keys::rank_pos), 7932 - 97 * storeValue(t, keys::timer));
    EXPECT_EQ(storeValue(t, keys::lvl_e), 0) << "the timer mode stores no level";
}

TEST(RunGame, TheObjectCountStaysFlatOverTwentyMinutesOfPlay) {
    testing_support::PlayedGame g({.scene = "1", .seed = 5, .ints = {{keys::lvl_type, 1}, {keys::lvl_cur, 6}}});
    engine::Engine& e = *g.engine;
    harness::Bot bot;
    std::vector<std::size_t> counts;
    for (int minute = 0; minute < 20; ++minute) {
        for (int f = 0; f < 3600; ++f) {
            // The bot acts before each single frame, so its taps are there for that frame to
            // handle; running frames in bulk would leave it blind in between.
            bot.beforeFrame(e);
            g.frames(1);
        }
        // One sample at the end of each minute, 20 in all, after 72000 frames.
        counts.push_back(e.liveObjects());
    }
    // A flat count proves little if the bot is stuck, so the session must have climbed well past
    // the level 6 it began with.
    EXPECT_GT(g.store->getInt(keys::lvl_e), 10) << "the session went through many levels";
    const auto [lo, hi] = std::minmax_element(counts.begin(), counts.end());
    // The comparison is between the extremes, not the first and last sample: with a low of 150, a
    // high of 299 passes and 300 fails.
    EXPECT_LT(*hi, 2 * *lo) << testing::PrintToString(counts);
    // The ratio alone would accept a count that is high from the first minute on, hence the fixed
    // ceiling.
    EXPECT_LT(*hi, 400u) << testing::PrintToString(counts);
}

}  // namespace
