// The ad channel over the simulated ad network: the mailbox on "ADS", the reward pay-out,
// the hand-over of the reward notification from another thread, the held game time while a
// full-screen ad covers the game, and the network's own rules (delay, fill, shutdown).
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ads/AdChannel.h"
#include "ads/AdsSceneChecks.h"
#include "ads/Register.h"
#include "ads/simulated/SimulatedAdNetwork.h"
#include "foundation/Config.h"
#include "tests/support/AdNetworkChecks.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunGame.h"

using ads::NetworkSettings;
using ads::OverlayKind;
using nlohmann::json;

namespace {

constexpr double kDt = 0.25;  // a quarter second: exact in binary, so clocks add up exactly

// A file-level counter, because the engine makes the listener and the tests hold no handle to it.
// SetUp zeroes it once per test, but TearDown leaves it alone, so a table test that compares it
// per case has to reset it itself.
int goldUpdates = 0;
// Stands in for whatever shows the gold: it counts the "GoldUpdate" messages that reach the loaded
// scene. A payment with no listener in the scene raises the gold but not this count.
class GoldListener : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<GoldListener>& c) { c.handler("GoldUpdate", &GoldListener::GoldUpdate); }
    void GoldUpdate() { ++goldUpdates; }
};

void registerAll(engine::Registry& r) {
    ads::registerBehaviours(r);
    r.add<GoldListener>("GoldListener");
}

foundation::Config testConfig() {
    foundation::Config c;
    c.appId = "app";
    c.adUnitIdBanner = "banner";
    c.adUnitIdInter = "inter";
    c.adUnitIdReward = "reward";
    c.loaded = true;
    return c;
}

// Only a camera built with `listens` carries the GoldListener. The start-up and run scenes get one
// without it, so payments made there are told apart from payments made in the menu.
json camera(bool listens) {
    json cam = {{"name", "Main Camera"}, {"camera", {{"size", 8}, {"main", true}}}};
    if (listens) cam["behaviours"] = json::array({{{"class", "GoldListener"}}});
    return cam;
}

struct ChannelSetup {
    NetworkSettings network;                 // its pacing is left to `pacing`
    ads::Pacing pacing = ads::kPlainPacing;  // the channel's own rules: every request shown at once
    foundation::Config config = testConfig();
    bool driverFirst = false;  // ads_go takes its frame step before AdsGo
};

class AdsChannelTest : public testing::Test, public testing_support::EngineFixture {
protected:
    // Shared with the installed SDK, so a test can look at the overlay and the banner, or close an
    // ad, while the channel is using the same network. It keeps its value after TearDown until the
    // next start() replaces it.
    std::shared_ptr<ads::SimulatedAdNetwork> net;

    void SetUp() override { goldUpdates = 0; }
    void TearDown() override {
        engine.reset();
        store = engine::makeMemoryStore();  // the cases of a table start from a fresh device
        if (net) net->shutdown();
    }

    // The start-up scene with "ADS", the menu (whose camera listens for "GoldUpdate") and a
    // run scene without a listener. Runs the start-up frame: the menu is loaded after it.
    void start(const ChannelSetup& s = {}) {
        NetworkSettings network = s.network;
        network.pacing = s.pacing;
        net = std::make_shared<ads::SimulatedAdNetwork>(network);
        json go = {{"class", "AdsGo"}, {"fields", {{"gameTime", 1}}}};
        json driver = {{"class", "ads_go"}};
        json ads = {{"name", "ADS"},
                    {"position", {5, 7, 0}},
                    {"behaviours", s.driverFirst ? json::array({driver, go}) : json::array({go, driver})}};
        build(registerAll, {{"startup", {{"objects", json::array({camera(false), ads})}}},
                            {"menu", {{"objects", json::array({camera(true)})}}},
                            {"1", {{"objects", json::array({camera(false)})}}}});
        // What the game's definition hands its engines: the configuration and the network.
        auto slot = std::make_shared<ads::AdSdkSlot>([] { return nullptr; });
        slot->install(net);
        engine->services().put(slot);
        engine->services().put(std::make_shared<foundation::Config>(s.config));
        engine->loadScene(0);
        step();
    }

    void step(int n = 1) { frames(n, kDt); }
    engine::SceneObject& adsObject() { return obj("ADS"); }
    // The channel's state lives in this position: y holds the pending command (1 interstitial, 2
    // video, 3 banner shown, 4 banner hidden, 0 none) and z is the reward flag. The driver sets x
    // to 0 when it serves a command.
    engine::Vec3 mailbox() { return adsObject().position(); }
    // Reads the position back and changes y alone, so a reward flag waiting in z is not wiped by
    // writing a command.
    void writeCommand(float y) {
        engine::Vec3 p = mailbox();
        p.y = y;
        adsObject().setPosition(p);
    }
    int gold() { return store->getInt("gold"); }
    // Runs frames until the condition holds; false if it never did within `limit` frames.
    bool stepUntil(const std::function<bool()>& condition, int limit = 400) {
        // The condition is tested before each step, so one that already holds costs no frame. The
        // default limit of 400 frames is 100 seconds at kDt.
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            step();
        }
        // The state after the last step has not been tested yet, so it gets its own look here.
        return condition();
    }
    // 1.0 / 0.25 + 1 is 5 frames, or 1.25 seconds. The fixture tests that call this leave the
    // network's load delay at its default; a longer delay would need a longer wait here.
    void waitForLoads() { step(static_cast<int>(1.0 / kDt) + 1); }
};

TEST_F(AdsChannelTest, StartUpKeepsAdsOpensTheMenuAndClearsTheCommand) {
    start();
    // Index 1 is the menu: the single frame run by start() was enough to leave the start-up scene.
    EXPECT_EQ(engine->sceneIndex(), 1);
    EXPECT_TRUE(engine->find("ADS")) << "kept across the load";
    EXPECT_EQ(mailbox().x, 5) << "the start keeps x and z";
    EXPECT_EQ(mailbox().y, 0);
    EXPECT_EQ(adsObject().get<ads::ads_go>().classInfo().name, "ads_go");
    waitForLoads();
    EXPECT_TRUE(net->banner().visible) << "requested before the SDK was initialised, shown once loaded";
    EXPECT_EQ(net->banner().size.width, 320);
    EXPECT_EQ(net->banner().size.height, 50);
}

// Every case starts like a menu visit (y = 4 served at once), then writes its commands
// before any ad has loaded; the last write is what the driver serves.
TEST_F(AdsChannelTest, TheMailboxHoldsOneCommandAndALaterWriteReplacesAPendingOne) {
    struct Case {
        const char* name;
        std::vector<float> writes;
        OverlayKind shown;
        bool bannerVisible;
    };
    const Case cases[] = {
        {"video", {2}, OverlayKind::RewardedVideo, false},
        {"video replaced by a menu start", {2, 4}, OverlayKind::None, false},
        {"video replaced by a launch", {2, 3}, OverlayKind::None, true},
        {"interstitial replaced by a video", {1, 2}, OverlayKind::RewardedVideo, false},
        {"video replaced by an interstitial", {2, 1}, OverlayKind::Interstitial, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        writeCommand(4);
        step();
        ASSERT_EQ(mailbox().y, 0) << "a banner command is served at the next check";
        // No frame runs between these writes, so the driver sees just the last one. For {2, 3} it
        // finds 3, shows the banner and never learns of the video.
        for (float y : c.writes) writeCommand(y);
        // Collects each change of overlay kind over 40 frames, 10 seconds, instead of looking once
        // at the end. An ad that opened and closed again in between would otherwise go unnoticed.
        std::vector<OverlayKind> seen;
        for (int i = 0; i < 40; ++i) {
            step();
            const OverlayKind k = net->overlay().kind;
            if (k != OverlayKind::None && (seen.empty() || seen.back() != k)) seen.push_back(k);
        }
        EXPECT_EQ(seen, c.shown == OverlayKind::None ? std::vector<OverlayKind>{} : std::vector<OverlayKind>{c.shown});
        EXPECT_EQ(net->banner().visible, c.bannerVisible);
        EXPECT_EQ(mailbox().y, 0);
        EXPECT_EQ(mailbox().x, 0) << "the driver writes x = 0";
        // Run by hand so the next case starts on a new engine, store and network; gtest itself
        // does this once per test, not once per case.
        TearDown();
    }
}

TEST_F(AdsChannelTest, AnInterstitialRequestWaitsThroughSceneLoadsUntilOneHasLoaded) {
    start();
    engine->loadScene("1");
    step();
    // "Show" writes command 1 into the mailbox. As ADS is kept across loads, the command outlives
    // the reload that follows and is served when an interstitial has loaded.
    engine->broadcast(adsObject(), "Show");  // a death in the run
    engine->loadScene("1");                  // its reload
    step();
    EXPECT_EQ(mailbox().y, 1) << "nothing has loaded yet";
    ASSERT_TRUE(stepUntil([&] { return net->covering(); }));
    EXPECT_EQ(net->overlay().kind, OverlayKind::Interstitial);
    EXPECT_EQ(engine->sceneName(), "1");
    EXPECT_EQ(mailbox().y, 0);
}

TEST_F(AdsChannelTest, AReplayBeingWatchedAsksForNoAd) {
    start({.network = {.fillRate = 0}});
    step();
    engine->setReplaying(true);
    engine->broadcast(adsObject(), "Show");  // the watched run's death
    engine->broadcast(adsObject(), "ShowRew");
    EXPECT_EQ(mailbox().y, 0);
    EXPECT_GT(adsObject().get<ads::AdsGo>().gameTime, 0) << "the time since the player's last ad goes on";
    engine->setReplaying(false);
    engine->broadcast(adsObject(), "Show");
    EXPECT_EQ(mailbox().y, 1);
}

TEST_F(AdsChannelTest, AReplayBeingWatchedShowsNoBanner) {
    start();
    writeCommand(3);  // the banner of a run
    ASSERT_TRUE(stepUntil([&] { return net->banner().visible; }));
    engine->setReplaying(true);  // a shared link opens into a replay before the menu hid it
    step();
    EXPECT_FALSE(net->banner().visible);
}

TEST_F(AdsChannelTest, ShowAcceptsARequestOnlyAfterGameTimeHasPassed) {
    start({.network = {.fillRate = 0}});  // nothing loads, so requests stay visible in the mailbox
    // This reference stays valid through the test because no scene is loaded after it is taken.
    auto& go = adsObject().get<ads::AdsGo>();
    engine->broadcast(adsObject(), "Show");
    engine->broadcast(adsObject(), "Show");
    EXPECT_EQ(mailbox().y, 1);
    EXPECT_EQ(go.gameTime, 0) << "the second request of the frame found no time passed";

    // Empties the mailbox first, so a refused request shows as 0 and cannot be mistaken for the
    // earlier accepted one.
    writeCommand(0);
    engine->broadcast(adsObject(), "Show");
    EXPECT_EQ(mailbox().y, 0) << "no game time since the last accepted request";

    engine->setTimeScale(0);
    step(10);
    engine->broadcast(adsObject(), "Show");
    EXPECT_EQ(mailbox().y, 0) << "paused frames add no game time";

    engine->setTimeScale(1);
    step();
    engine->broadcast(adsObject(), "Show");
    EXPECT_EQ(mailbox().y, 1);

    // No frame has run since the "Show" accepted just above, so a time check on video requests
    // would refuse these. Finding 2 proves there is none.
    writeCommand(0);
    engine->broadcast(adsObject(), "ShowRew");
    engine->broadcast(adsObject(), "ShowRew");
    EXPECT_EQ(mailbox().y, 2) << "a video request is always taken";
}

// A video pays its 100 coins once, when the network reports the reward: nothing when it
// starts, nothing when it is closed before the reward.
TEST_F(AdsChannelTest, AVideoPaysOneHundredOnceWhenTheNetworkReportsTheReward) {
    struct Case {
        const char* name;
        std::optional<double> closedAfter;  // seconds after its start; nothing: watched
        bool inRunScene;
        int gold;
        int goldUpdates;
    };
    const Case cases[] = {
        {"closed at once", 0, false, 0, 0},
        {"closed at 2 s", 2, false, 0, 0},
        {"watched to the reward", std::nullopt, false, 100, 1},
        {"watched while a run scene is loaded", std::nullopt, true, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({.network = {.autoClose = !c.closedAfter}});
        if (c.inRunScene) {
            engine->loadScene("1");
            step();
        }
        waitForLoads();
        engine->broadcast(adsObject(), "ShowRew");
        step();
        ASSERT_EQ(net->overlay().kind, OverlayKind::RewardedVideo);
        step();
        EXPECT_EQ(gold(), 0) << "its start pays nothing";
        if (c.closedAfter) {
            step(static_cast<int>(*c.closedAfter / kDt));
            net->closeOverlay();
        }
        step(static_cast<int>(8 / kDt));
        EXPECT_FALSE(net->covering());
        EXPECT_EQ(gold(), c.gold);
        EXPECT_EQ(goldUpdates, c.goldUpdates);
        EXPECT_EQ(mailbox().z, 0);
        TearDown();
        goldUpdates = 0;
    }
}

// A raised flag that the driver clears before AdsGo's step (the driver happens to go first)
// is lost when it serves command 1, 3 or 4; a command that waits, and a video's start, leave
// it to be paid.
TEST_F(AdsChannelTest, ARewardFlagIsClearedByServingCommandsOneThreeAndFour) {
    struct Case {
        float command;
        double fill;
        int gold;
        float yAfter;
    };
    const Case cases[] = {
        {1, 1, 0, 0},   {3, 1, 0, 0},
        {4, 1, 0, 0},   {1, 0, 100, 1},  // no interstitial loaded: the command waits, the flag is paid
        {2, 1, 100, 0},                  // a video's start leaves a reward that is due to be paid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(static_cast<int>(c.command)) + " fill " + std::to_string(c.fill));
        start({.network = {.fillRate = c.fill}, .driverFirst = true});
        waitForLoads();
        adsObject().setPosition({0, c.command, 1});
        step();
        EXPECT_EQ(gold(), c.gold);
        EXPECT_EQ(mailbox().z, 0);
        EXPECT_EQ(mailbox().y, c.yAfter);
        TearDown();
    }
}

TEST_F(AdsChannelTest, TheRewardNotificationComesFromTheNetworksOwnThread) {
    start();
    std::atomic<bool> onFrameThread{false};
    std::atomic<int> notifications{0};
    const auto frameThread = std::this_thread::get_id();
    net->rewardedVideo().addRewardHandler([&](const ads::Reward&) {
        if (std::this_thread::get_id() == frameThread) onFrameThread = true;
        ++notifications;
    });
    waitForLoads();
    engine->broadcast(adsObject(), "ShowRew");
    ASSERT_TRUE(stepUntil([&] { return notifications.load() > 0; }));
    EXPECT_FALSE(onFrameThread.load());
    step();
    EXPECT_EQ(gold(), 100);
}

// Another thread raises the notification again and again, each time once the previous one
// has been paid; the frame loop runs flat out meanwhile. Every raise finished before a frame
// begins is paid by the end of that frame, and nothing is paid that was not at least begun.
TEST_F(AdsChannelTest, HandOverFromAnotherThreadUnderAStressLoop) {
    start();
    waitForLoads();  // the driver has registered its reward handler at start
    constexpr int kRaises = 3000;
    // `begun` is set before a raise and `raised` after it, so together they bracket what may have
    // been paid. With 7 raised before a frame and 8 begun after it, a total of 7 or 8 payments is
    // right, and 6 or 9 is an error.
    std::atomic<int> begun{0};
    std::atomic<int> raised{0};
    std::atomic<int> paid{0};
    std::atomic<bool> stop{false};
    // Raise i + 1 waits until i payments are seen. The reward is a flag and not a count, so two
    // raises before one payment would merge and the totals could never match.
    std::thread sdkThread([&] {
        for (int i = 0; i < kRaises && !stop; ++i) {
            while (paid.load(std::memory_order_acquire) < i && !stop) std::this_thread::yield();
            begun.store(i + 1, std::memory_order_release);
            net->raiseRewardOnCallingThread();
            raised.store(i + 1, std::memory_order_release);
        }
    });
    bool consistent = true;
    // The frame cap ends the loop if a payment is lost; without it both threads would wait for
    // each other for good.
    for (long frame = 0; paid.load() < kRaises && consistent && frame < 50'000'000; ++frame) {
        // Must be read before the frame, as `begun` must be read after it. Swapping either would
        // count raises that this frame was not bound to pay, or miss ones it was free to pay.
        const int raisedBefore = raised.load(std::memory_order_acquire);
        engine->frame(1.0 / 60.0);
        // The store started empty and a payment is 100, so the gold gives the number of payments.
        const int p = gold() / 100;
        const int begunAfter = begun.load(std::memory_order_acquire);
        consistent = p >= raisedBefore && p <= begunAfter;
        EXPECT_TRUE(consistent) << "paid " << p << " with " << raisedBefore << " raised before the frame and "
                                << begunAfter << " begun after it";
        paid.store(p, std::memory_order_release);
    }
    // Set before the join, because after an inconsistent frame the thread may still be spinning
    // for a payment that will not come.
    stop = true;
    sdkThread.join();
    EXPECT_EQ(gold(), 100 * kRaises);
    EXPECT_EQ(goldUpdates, kRaises);
}

TEST_F(AdsChannelTest, CoveredFramesPassNoGameTimeAndTheFirstFrameAfterCarriesAPlainDelta) {
    struct Case {
        const char* request;
        float gameScale;
        double coverSeconds;
    };
    const Case cases[] = {{"ShowRew", 1, 5}, {"Show", 1, 5}, {"ShowRew", 0.5f, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " at time scale " + std::to_string(c.gameScale));
        start();
        waitForLoads();
        engine->setTimeScale(c.gameScale);
        step();
        engine->broadcast(adsObject(), c.request);
        step(3);  // the ad is shown, comes up over the game, and holds it from the next frame
        ASSERT_TRUE(net->covering());
        EXPECT_TRUE(engine->suspended());
        const double heldGameTime = engine->gameTime();
        const double coverStart = engine->realTime();
        // Starts above any value the overlay should report, so the first comparison passes and
        // later ones check that the countdown never rises.
        double lastRemaining = c.coverSeconds + 1;
        while (true) {
            ASSERT_LT(engine->realTime() - coverStart, c.coverSeconds + 1) << "the overlay must close itself";
            const double remaining = net->overlay().remaining;
            EXPECT_LE(remaining, lastRemaining);
            lastRemaining = remaining;
            step();
            // The frame in which the ad closes is already the one that resumes the game, so the
            // checks for a held clock must not run on it.
            if (!net->covering()) break;
            EXPECT_EQ(engine->deltaTime(), 0);
            EXPECT_EQ(engine->gameTime(), heldGameTime);
        }
        // The ad came up during the three frames stepped before coverStart was taken, so up to
        // 0.75 seconds of its 5 may be missing from this measure.
        EXPECT_GE(engine->realTime() - coverStart, c.coverSeconds - 3 * kDt) << "closed on the unscaled clock";
        EXPECT_FALSE(engine->suspended());
        EXPECT_EQ(engine->timeScale(), c.gameScale) << "the game's own time scale is untouched";
        // The frame that resumed carries its own delta and none of the covered time.
        EXPECT_FLOAT_EQ(engine->deltaTime(), static_cast<float>(kDt) * c.gameScale);
        // At time scale 0.5 the resumed frame adds 0.25 * 0.5 = 0.125 seconds. Any covered time
        // leaking into the game clock would show up as a larger sum.
        EXPECT_DOUBLE_EQ(engine->gameTime(), heldGameTime + kDt * c.gameScale);
        TearDown();
    }
}

TEST_F(AdsChannelTest, ASecondFullScreenAdWaitsBehindTheFirstAndTheGameStaysHeldThroughBoth) {
    start();
    waitForLoads();
    engine->broadcast(adsObject(), "Show");
    step();
    ASSERT_EQ(net->overlay().kind, OverlayKind::Interstitial);
    engine->broadcast(adsObject(), "ShowRew");
    step();
    // The video is queued and not dropped: the interstitial keeps the screen, and the game stays
    // held when the one gives way to the other.
    EXPECT_EQ(net->overlay().waiting, 1);
    const double held = engine->gameTime();
    ASSERT_TRUE(stepUntil([&] { return net->overlay().kind == OverlayKind::RewardedVideo; }));
    EXPECT_TRUE(engine->suspended()) << "the video takes over a covered screen";
    EXPECT_EQ(engine->gameTime(), held);
    ASSERT_TRUE(stepUntil([&] { return !net->covering(); }));
    EXPECT_EQ(engine->gameTime(), held + kDt) << "the frame that resumes runs with its own delta only";
    // The video's reward, which came while the game was held, is paid once it runs again.
    EXPECT_EQ(gold(), 100);
}

TEST_F(AdsChannelTest, FailedLoadsAreNeverRetriedAndMissingIdsKeepAdsOff) {
    struct Case {
        const char* name;
        double fill;
        foundation::Config config;
    };
    const Case cases[] = {{"nothing filled", 0, testConfig()}, {"no configuration", 1, foundation::Config{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({.network = {.fillRate = c.fill}, .config = c.config});
        writeCommand(3);
        step();
        engine->broadcast(adsObject(), "Show");
        step(static_cast<int>(30 / kDt));
        EXPECT_EQ(mailbox().y, 1) << "the request waits for good";
        EXPECT_FALSE(net->covering());
        EXPECT_FALSE(net->banner().visible);
        EXPECT_EQ(engine->sceneIndex(), 1) << "the game goes on";
        TearDown();
    }
}

TEST(SimulatedAdNetwork, FillsTheShareOfRequestsItsRateGivesAfterTheDelay) {
    ads::SimulatedAdNetwork net({.loadDelay = 2, .fillRate = 0.5, .pacing = ads::kPlainPacing});
    net.initialize("app");
    std::vector<std::shared_ptr<ads::InterstitialAd>> ads;
    for (int i = 0; i < 6; ++i) {
        ads.push_back(net.createInterstitial("inter"));
        ads.back()->loadAd({});
    }
    auto loaded = [&] {
        int n = 0;
        for (const auto& a : ads) n += a->isLoaded() ? 1 : 0;
        return n;
    };
    net.advanceTo(1.9);
    EXPECT_EQ(loaded(), 0);
    net.advanceTo(2);
    EXPECT_EQ(loaded(), 3);
    net.advanceTo(10);
    EXPECT_EQ(loaded(), 3) << "a request that went unfilled stays unfilled";
}

TEST(SimulatedAdNetwork, NoNotificationArrivesAfterShutdown) {
    testing_support::expectNoNotificationAfterShutdown(/*ownThread=*/true);
}

TEST(AdsFlags, TheRunnerRejectsBadNetworkSettings) {
    struct Case {
        std::vector<std::string> args;
        const char* flag;
    };
    // Covers a fill share above 1 and below 0, a negative delay and a delay that is not a number.
    // The runner must end with status 2 and name the flag on stderr.
    const Case cases[] = {{{"--ads-fill", "1.5"}, "--ads-fill"},
                          {{"--ads-fill", "-0.1"}, "--ads-fill"},
                          {{"--ads-delay", "-1"}, "--ads-delay"},
                          {{"--ads-delay", "soon"}, "--ads-delay"}};
    for (const Case& c : cases) {
        const auto run = testing_support::runGame(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(run.stderrText.find(c.flag), std::string::npos) << run.stderrText;
    }
    const auto help = testing_support::runGame({"--help"});
    std::string text;
    for (const auto& l : help.stdoutLines) text += l + "\n";
    EXPECT_NE(text.find("--ads-delay"), std::string::npos);
    EXPECT_NE(text.find("--ads-fill"), std::string::npos);
}

}  // namespace

namespace {

TEST(AdsSceneChecks, TheChannelLivesOnOneRootAdsOfTheStartUpScene) {
    const json channel = json::array({{{"class", "AdsGo"}}, {{"class", "ads_go"}}});
    const json ads = {{"name", "ADS"}, {"behaviours", channel}};
    struct Case {
        const char* name;
        json startup, menu;
        json templ;                           // null: none
        std::vector<std::string> problemsIn;  // files named by the problems, in order
    };
    const Case cases[] = {
        {"as it should be", json::array({ads}), json::array(), nullptr, {}},
        {"missing", json::array(), json::array(), nullptr, {"startup.json"}},
        {"one half only",
         json::array({{{"name", "ADS"}, {"behaviours", json::array({{{"class", "AdsGo"}}})}}}),
         json::array(),
         nullptr,
         {"startup.json"}},
        {"not a root",
         json::array({{{"name", "holder"}, {"children", json::array({ads})}}}),
         json::array(),
         nullptr,
         {"startup.json", "startup.json"}},
        {"a second one in the menu", json::array({ads}), json::array({ads}), nullptr, {"menu.json"}},
        {"the driver elsewhere",
         json::array({ads}),
         json::array({{{"name", "x"}, {"behaviours", json::array({{{"class", "ads_go"}}})}}}),
         nullptr,
         {"menu.json"}},
        {"in a template", json::array({ads}), json::array(), ads, {"templates/ADS.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Registry registry;
        ads::registerBehaviours(registry);
        std::vector<engine::Problem> problems;
        std::vector<std::pair<std::string, json>> templates;
        if (!c.templ.is_null()) templates.push_back({"ADS", c.templ});
        auto library = engine::SceneLibrary::fromJson(
            {"startup", "menu"}, {{"startup", {{"objects", c.startup}}}, {"menu", {{"objects", c.menu}}}}, templates,
            json::object(), json::object(), registry, problems);
        ASSERT_TRUE(problems.empty()) << problems.front().text();
        ads::checkScenes(*library, problems);
        std::vector<std::string> files;
        for (const auto& p : problems) files.push_back(p.file);
        EXPECT_EQ(files, c.problemsIn);
    }
}

}  // namespace

namespace {

// The menu's video button says what a watched video pays: the 100 coins of its reward.
TEST(AdsInTheGame, TheVideoButtonSaysWhatAWatchedVideoPays) {
    for (const char* language : {"English", "Russian"}) {
        const auto run = testing_support::runGame(
            {"--store", ":memory:", "--set", "first=1", "--frames", "30", "--lang", language, "--dump-scene"});
        ASSERT_EQ(run.status, 0) << run.stderrText;
        std::string label;
        bool inButton = false;
        for (const json& o : run.json(0)) {
            if (o.value("name", "") == "get_coin") inButton = true;
            if (inButton && o.value("name", "") == "label") {
                label = o.value("text", "");
                break;
            }
        }
        EXPECT_EQ(label, std::string(language) == "Russian" ? "Видео +100" : "Video +100");
    }
}

// The whole game, headless: the menu's video button over the network the flags describe.
TEST(AdsInTheGame, TheVideoButtonPaysAsTheNetworkAllowsAndTheVideoHoldsGameTime) {
    struct Case {
        std::vector<std::string> flags;
        int gold;
        bool covered;
    };
    const Case cases[] = {
        {{}, 100, true},
        {{"--ads-fill", "0"}, 0, false},
        {{"--ads-delay", "20"}, 0, false},  // still loading when the run ends
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--store",      ":memory:",     "--frames",     "900",   "--press",
                                         "get_coin@120", "--dump-store", "--dump-world", "--log", "/dev/null"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        SCOPED_TRACE(c.flags.empty() ? "defaults" : c.flags[0] + " " + c.flags[1]);
        const auto run = testing_support::runGame(args);
        ASSERT_EQ(run.status, 0) << run.stderrText;
        ASSERT_EQ(run.stdoutLines.size(), 2u);
        EXPECT_EQ(run.json(0).value("gold", 0), c.gold);
        const double gameTime = run.json(1).at("game_time").get<double>();
        // 900 frames of 1/60 s are 15 s; a video covers the game for 5 of them.
        if (c.covered)
            EXPECT_NEAR(gameTime, 10, 0.1);
        else
            EXPECT_NEAR(gameTime, 15, 0.1);
    }
}

}  // namespace
