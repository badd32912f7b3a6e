// The shared start-up and what the front ends do through it: the order of the start-up, the
// frame composition with the game's overlays, taps and the back button through the overlays
// first and then the game's back buttons.
#include <gtest/gtest.h>

#include <optional>

#include "engine/runner/Host.h"
#include "engine/runner/Session.h"
#include "tests/support/EngineFixture.h"

using nlohmann::json;

namespace {

// A host with no machine behind it: the start-up only hands it to the configuration hook.
struct TestHost final : engine::Host {
    // The scenes come ready made from start(), so a null library is enough here.
    std::unique_ptr<engine::SceneLibrary> loadScenes(const std::string&, const engine::Registry&,
                                                     std::vector<engine::Problem>&) override {
        return nullptr;
    }
    // Echoes the path, so a test can tell from the text alone which file was asked for.
    std::optional<std::string> readFile(const std::string& path) override { return "text of " + path; }
    void openLink(std::string_view) override {}
    std::string systemLanguage() override { return "English"; }
    engine::DateTime localNow() override { return {}; }
    std::string defaultStorePath(std::string_view, std::string& why) override {
        why = "no store here";
        return {};
    }
    std::unique_ptr<engine::Frontend> makeFrontend(const engine::GameDefinition&, std::string&) override {
        return nullptr;
    }
};

// A card over the scene that, while up, takes every press and the back button.
struct Card final : engine::ScreenOverlay {
    // Starts down; a test raises it through the shared pointer after start().
    bool up = false;
    int presses = 0, backs = 0;
    float room = 0;  // kept below the game
    // Reported whether or not the card is up, so the room test can leave it down.
    float roomBelow() const override { return room; }
    void draw(engine::DrawList& list, engine::Vec2 screen) override {
        if (up) list.addOverlayRect(0, 0, screen.x, screen.y, {0, 0, 0, 0.5f});
    }
    // While down, the && stops before the count and the press goes on to the game; while up, the
    // raised count is non-zero, which reads as true: taken.
    bool takePress(engine::Vec2) override { return up && ++presses; }
    bool takeBack() override { return up && ++backs; }
};

// Size 5 is half the view's height in units: 800 pixels over 10 units gives the 80 pixels a unit
// the tests count on.
json camera() { return {{"name", "cam"}, {"camera", {{"size", 5}, {"main", true}}}}; }
json at(const std::string& name, float x, float y) { return {{"name", name}, {"position", {x, y}}}; }

struct SessionTest : ::testing::Test {
    testing_support::TestPlatform platform;
    TestHost host;
    // The same object goes into the game's overlays, so what a test changes here after start() is
    // what the session sees.
    std::shared_ptr<Card> card = std::make_shared<Card>();
    // Empty until the hook has run, so a hook that never ran cannot pass for one that saw -1.
    std::optional<int> sceneAtHook;  // the scene index the configuration hook saw
    std::string configRead;
    // Declared after the platform and the host, and so destroyed before them.
    std::unique_ptr<engine::Session> session;

    // The game: two back buttons, the card, and one scene of `objects` at 80 pixels a unit.
    void start(const json& objects) {
        engine::GameDefinition game;
        game.screen = {450, 800};
        game.gravity = {0, -3};
        game.backButtons = [](const engine::Engine&) { return std::vector<std::string>{"b_stop", "back"}; };
        game.overlays = {card};
        // Runs while the Session is being constructed, before `session` is assigned: it has to
        // work through its arguments.
        game.onEngineReady = [this](engine::Engine& e, engine::Host& h) {
            sceneAtHook = e.sceneIndex();
            configRead = *h.readFile("config.json");
        };
        auto registry = std::make_unique<engine::Registry>();
        std::vector<engine::Problem> problems;
        // Reads the registry, so it has to come before the registry is moved into the session.
        auto library = engine::SceneLibrary::fromJson({"s"}, {{"s", {{"objects", objects}}}}, {}, json::object(),
                                                      json::object(), *registry, problems);
        // ASSERT_ macros return from the function they stand in, which is why start() returns
        // void.
        ASSERT_TRUE(problems.empty()) << problems.front().text();
        session = std::make_unique<engine::Session>(game, host, platform, std::move(registry), std::move(library),
                                                    engine::makeMemoryStore(), engine::Session::Options{});
    }
    // The press the game sees in the next frame, if any.
    std::optional<engine::Vec2> nextPress() {
        // A press made between frames shows in the engine only once a frame has run.
        session->engine().frame(1.0 / 60.0);
        if (!session->engine().pointerPressed()) return std::nullopt;
        return session->engine().pointerPosition();
    }
};

TEST_F(SessionTest, TheConfigurationHookRunsOnTheEngineBeforeTheStartUpSceneLoads) {
    start(json::array({camera()}));
    EXPECT_EQ(sceneAtHook, -1);
    EXPECT_EQ(configRead, "text of config.json") << "the hook reads through the host";
    EXPECT_EQ(session->engine().sceneIndex(), 0);
    EXPECT_FLOAT_EQ(session->engine().gravity().y, -3);
}

// World y points up and screen y down, with the origin at the screen's centre, (225, 400). So (0,
// 1) lands at (225, 400 - 80) = (225, 320), (1, 0) at (305, 400), and (0, 6) at y = -80, off
// screen.
TEST_F(SessionTest, BackPressesTheFirstBackButtonOnScreen) {
    struct Case {
        const char* what;
        json objects;
        std::optional<engine::Vec2> pressed;
    };
    json inactive = at("b_stop", 0, 0);
    inactive["active"] = false;
    const Case cases[] = {
        {"both on screen: the first", json::array({camera(), at("back", 1, 0), at("b_stop", 0, 1)}),
         engine::Vec2{225, 320}},
        {"the first off screen", json::array({camera(), at("b_stop", 0, 6), at("back", 1, 0)}), engine::Vec2{305, 400}},
        {"the first inactive", json::array({camera(), inactive, at("back", 1, 0)}), engine::Vec2{305, 400}},
        {"none", json::array({camera(), at("other", 0, 0)}), std::nullopt},
        {"no camera", json::array({at("b_stop", 0, 0)}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new session, so no press is left over from the case before.
        start(c.objects);
        session->pressBack();
        const auto p = nextPress();
        // Once both are known to be present or absent together, checking p alone covers the
        // expected value too.
        ASSERT_EQ(p.has_value(), c.pressed.has_value());
        if (!p) continue;
        EXPECT_FLOAT_EQ(p->x, c.pressed->x);
        EXPECT_FLOAT_EQ(p->y, c.pressed->y);
    }
}

TEST_F(SessionTest, AnOverlayThatIsUpTakesTapsAndBackBeforeTheGame) {
    // The back button is on screen, at (225, 400): without the card, pressBack() would reach the
    // game as a press.
    start(json::array({camera(), at("back", 0, 0)}));
    session->press({10, 20});
    const auto tap = nextPress();
    ASSERT_TRUE(tap);
    EXPECT_FLOAT_EQ(tap->x, 10);
    EXPECT_FLOAT_EQ(tap->y, 20);

    card->up = true;
    session->press({10, 20});
    session->pressBack();
    EXPECT_FALSE(nextPress()) << "the game sees neither";
    // One, not two: the first tap came while the card was down and was not counted.
    EXPECT_EQ(card->presses, 1);
    EXPECT_EQ(card->backs, 1);
}

// 360 x 640 has the proportions of 450 x 800, so with no room kept the game fills the full height.
// With 50 kept below, 850 units share the 640 pixels, and the game's 800 get 640 * 800 / 850 =
// 602.35, rounded to 602.
TEST_F(SessionTest, TheRoomAnOverlayKeepsBelowTheGameIsLeftFreeWhereTheBandsAreFilled) {
    start(json::array({camera()}));
    session->engine().frame(1.0 / 60.0);
    card->room = 50;
    EXPECT_FLOAT_EQ(session->compose(360, 640, {true, {}}).area().h, std::round(640.0f * 800 / 850));
    EXPECT_FLOAT_EQ(session->compose(360, 640).area().h, 640) << "bare bars: the game as it was";
    // Bands still filled but no room kept: the smaller height came from the room, not from the
    // filling.
    card->room = 0;
    EXPECT_FLOAT_EQ(session->compose(360, 640, {true, {}}).area().h, 640);
}

TEST_F(SessionTest, TheFrameIsTheSceneThenTheOverlaysAndIsComposedAtTheScreenWhenNoFrontEndDid) {
    start(json::array({camera()}));
    card->up = true;
    session->engine().frame(1.0 / 60.0);
    const engine::DrawList& wide = session->compose(900, 800);
    // A scene with only a camera fills nothing, so the single fill below can only be the card's.
    EXPECT_EQ(wide.sceneFills(), 0u);
    ASSERT_EQ(wide.fills().size(), 1u) << "the card, after the scene";
    EXPECT_FLOAT_EQ(session->lastFrameSize().x, 900);
    // Kept as a number, because `wide` is a reference and lastFrame() is called before the
    // comparison.
    const std::uint64_t composed = wide.fingerprint();
    EXPECT_EQ(session->lastFrame().fingerprint(), composed) << "what the front end composed for this frame";

    session->engine().frame(1.0 / 60.0);
    // Called for its effect: nothing has been composed since the new frame, so it composes one
    // itself and replaces the 900 x 800 size.
    session->lastFrame();
    EXPECT_FLOAT_EQ(session->lastFrameSize().x, 450) << "a new frame no front end drew: the game's own size";
    EXPECT_FLOAT_EQ(session->lastFrameSize().y, 800);
}

}  // namespace
