// The simulated network's pacing of interstitials, as a real network's frequency cap: none in
// the first minutes of play since a fresh install, then at most one per interval of play, each
// a moment after the request; the play time kept across launches apart from the game's store.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ads/simulated/SimulatedAdNetwork.h"
#include "engine/core/Sink.h"
#include "foundation/Config.h"
#include "tests/support/RunGame.h"
#include "tests/support/TempDir.h"

namespace {

constexpr double kTick = 0.125;  // exact in binary: clocks add up exactly

// A memory the test can look into.
class TestMemory final : public ads::NetworkMemory {
public:
    explicit TestMemory(std::optional<std::string> text) : text(std::move(text)) {}
    std::optional<std::string> read() override { return text; }
    void write(const std::string& t) override { text = t; }
    std::optional<std::string> text;
};

struct Played {
    std::vector<double> cameUp;  // clock times at which an interstitial came up
    int heldBack = 0;
};

// Plays `seconds` on the network's clock, asking for an interstitial at each of `asks`, as the
// ad driver does: one interstitial kept loaded, shown when asked, a new one requested after.
Played play(ads::SimulatedAdNetwork& net, const std::vector<double>& asks, double seconds) {
    net.initialize("app");
    auto inter = net.createInterstitial("inter");
    inter->loadAd({});
    Played out;
    std::size_t next = 0;
    bool up = false;
    for (double t = 0; t <= seconds; t += kTick) {
        net.advanceTo(t);
        if (next < asks.size() && asks[next] <= t) {
            ++next;
            EXPECT_TRUE(inter->isLoaded()) << "at " << t;
            inter->show();
            inter = net.createInterstitial("inter");
            inter->loadAd({});
        }
        const bool nowUp = net.overlay().kind == ads::OverlayKind::Interstitial;
        if (nowUp && !up) out.cameUp.push_back(t);
        up = nowUp;
    }
    out.heldBack = net.stats().interstitialsHeldBack;
    return out;
}

TEST(AdPacing, InterstitialsComeUpOnlyAsTheCapAllowsAndAMomentAfterTheRequest) {
    struct Case {
        const char* name;
        ads::Pacing pacing;
        std::optional<std::string> memory;  // what an earlier launch left; nothing: a fresh install
        std::vector<double> asks;
        double seconds;
        std::vector<double> cameUp;
        int heldBack;
    };
    const ads::Pacing standard;
    const Case cases[] = {
        {"a fresh install: none in the first 180 s of play", standard, std::nullopt, {1, 60, 179.5}, 181, {}, 3},
        {"after 180 s of play, 0.8 s after the request", standard, std::nullopt, {179.5, 181}, 190, {181.875}, 1},
        // The first comes up at 200.875 and covers the game for 5 s, which is no play: at 292
        // on the clock only 86 s of play have passed since it, at 296 just 90.
        {"two deaths 30 s apart, then one at 86 s of play and one at 90",
         standard,
         std::nullopt,
         {200, 230, 292, 296},
         300,
         {200.875, 296.875},
         2},
        {"a longer show delay", {0, 0, 2}, std::nullopt, {10}, 20, {12}, 0},
        {"all three at 0: every request at once", ads::kPlainPacing, std::nullopt, {0, 10, 20}, 30, {0, 10, 20}, 0},
        {"play of earlier launches counts", standard, R"({"play_seconds":170})", {5, 10}, 20, {10.875}, 1},
        {"the last interstitial of an earlier launch counts",
         standard,
         R"({"play_seconds":400,"last_interstitial_at":350})",
         {10, 40},
         50,
         {40.875},
         1},
        {"a memory that cannot be read is a fresh install", standard, "{not json", {10}, 20, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ads::SimulatedAdNetwork net({.loadDelay = 0, .ownThread = false, .pacing = c.pacing});
        auto memory = std::make_shared<TestMemory>(c.memory);
        net.useMemory(memory);
        const Played p = play(net, c.asks, c.seconds);
        EXPECT_EQ(p.cameUp, c.cameUp);
        EXPECT_EQ(p.heldBack, c.heldBack);
    }
}

TEST(AdPacing, ThePlayTimeIsKeptInTheNetworksMemoryWithoutTheTimeUnderAds) {
    auto memory = std::make_shared<TestMemory>(std::nullopt);
    {
        ads::SimulatedAdNetwork net({.loadDelay = 0, .ownThread = false, .pacing = {0, 90, 0}});
        net.useMemory(memory);
        play(net, {100}, 200);  // 5 s of it under the ad
        ASSERT_TRUE(memory->text) << "written while playing, before any shutdown";
        net.shutdown();
    }
    const nlohmann::json kept = nlohmann::json::parse(*memory->text);
    EXPECT_DOUBLE_EQ(kept.at("play_seconds").get<double>(), 195);
    EXPECT_DOUBLE_EQ(kept.at("last_interstitial_at").get<double>(), 100);
}

// Through the game binary: a run on a store file keeps the network's memory in a file of its
// own beside the store; the store holds only the game's keys, and a second launch goes on from
// the play time of the first.
TEST(AdPacing, TheGameKeepsTheNetworksPlayTimeBesideTheStoreAndOutOfIt) {
    testing_support::TempDir dir("ads-pacing");
    const std::string store = dir.path() + "/store.sqlite";
    // 100 s of a run that dies often; a death asks for an interstitial each time.
    const std::vector<std::string> run = {"--store",    store,       "--scene",      "1",           "--set",
                                          "lvl_type=1", "--set",     "lvl_cur=1",    "--frames",    "6000",
                                          "--log",      "/dev/null", "--dump-store", "--ads-report"};
    const auto first = testing_support::runGame(run);
    ASSERT_EQ(first.status, 0) << first.stderrText;
    EXPECT_NE(first.stderrText.find("ads: interstitials shown 0,"), std::string::npos) << first.stderrText;
    const nlohmann::json keys = first.json(0);
    for (const auto& [key, value] : keys.items()) EXPECT_EQ(key.find("ad"), std::string::npos) << key;
    ASSERT_TRUE(std::filesystem::exists(dir.path() + "/ad-network.json"));

    const auto second = testing_support::runGame(run);
    ASSERT_EQ(second.status, 0) << second.stderrText;
    EXPECT_NE(second.stderrText.find("ads: interstitials shown 1,"), std::string::npos)
        << "past 180 s of play in all, the first death of the second launch after it shows one: " << second.stderrText;
    EXPECT_EQ(second.json(0).size(), keys.size()) << "the network wrote nothing into the store";
}

TEST(AdPacing, AllThreeAtZeroShowEveryRequest) {
    // All three at 0 on a fresh store: every death's request is shown.
    const auto plain = testing_support::runGame({"--store", ":memory:", "--scene", "1", "--set", "lvl_type=1", "--set",
                                                 "lvl_cur=1", "--frames", "1200", "--ads-first-after", "0",
                                                 "--ads-min-interval", "0", "--ads-show-delay", "0", "--ads-report"});
    ASSERT_EQ(plain.status, 0) << plain.stderrText;
    EXPECT_NE(plain.stderrText.find("held back by the pacing 0;"), std::string::npos) << plain.stderrText;
    EXPECT_EQ(plain.stderrText.find("interstitials shown 0,"), std::string::npos) << plain.stderrText;
}

// The configuration gives the pacing; left out, the network's defaults hold; a value that is
// not seconds is said and left to the default, the rest of the file still counts.
TEST(AdPacing, TheConfigurationGivesThePacingAndAFlagWinsOverIt) {
    const std::string ids =
        R"("app_id": "a", "banner_unit_id": "b", "interstitial_unit_id": "c", "rewarded_unit_id": "d")";
    const std::string links = R"("links": {"store_page": "", "developer_page": "", "social_page": ""})";
    auto config = [&](const std::string& pacing) { return "{" + links + R"(, "ads": {)" + ids + pacing + "}}"; };
    struct Case {
        std::string pacing;
        std::optional<double> firstAfter, minInterval, showDelay;
        const char* says;
    };
    const Case cases[] = {
        {R"(, "first_after_seconds": 60, "min_interval_seconds": 30.5, "show_delay_seconds": 0)", 60, 30.5, 0, ""},
        {"", std::nullopt, std::nullopt, std::nullopt, ""},
        {R"(, "first_after_seconds": -1, "show_delay_seconds": "soon")", std::nullopt, std::nullopt, std::nullopt,
         "config: f.json: \"ads.first_after_seconds\" is not a number of seconds, 0 or more; the ad network's "
         "default is used\nconfig: f.json: \"ads.show_delay_seconds\" is not a number of seconds, 0 or more; the ad "
         "network's default is used\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pacing);
        engine::StringSink diag;
        const foundation::Config parsed = foundation::parseConfig(config(c.pacing), "f.json", diag);
        EXPECT_TRUE(parsed.loaded);
        EXPECT_EQ(parsed.adsFirstAfter, c.firstAfter);
        EXPECT_EQ(parsed.adsMinInterval, c.minInterval);
        EXPECT_EQ(parsed.adsShowDelay, c.showDelay);
        EXPECT_EQ(diag.str(), c.says);
    }

    testing_support::TempDir dir("ads-config");
    const std::string file = dir.path() + "/flipwall.json";
    std::ofstream(file) << config(R"(, "first_after_seconds": 0, "min_interval_seconds": 0, "show_delay_seconds": 0)");
    const std::vector<std::string> run = {"--store",    ":memory:", "--scene",     "1",        "--set",
                                          "lvl_type=1", "--set",    "lvl_cur=1",   "--frames", "1200",
                                          "--config",   file,       "--ads-report"};
    const auto configured = testing_support::runGame(run);
    EXPECT_NE(configured.stderrText.find("held back by the pacing 0;"), std::string::npos) << configured.stderrText;
    std::vector<std::string> flagged = run;
    flagged.insert(flagged.end(), {"--ads-first-after", "180"});
    const auto overridden = testing_support::runGame(flagged);
    EXPECT_NE(overridden.stderrText.find("interstitials shown 0,"), std::string::npos) << overridden.stderrText;
}

}  // namespace
