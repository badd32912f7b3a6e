// The runner's loop and any front end: each turn polls the input, waits for the frame, runs it,
// feeds the sound, and composes the frame once for the front end's output, only when it is to
// be drawn; the sound stops the moment the game is hidden; a game that quits ends the loop only
// where the front end can quit; headless is a front end of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/runner/Runner.h"

using nlohmann::json;

namespace {

// Quits the game in its first frame tick.
class Quitter : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<Quitter>&) {}
    void update() override { engine().quit(); }
};

// What the loop asked of the front end and the sound, in order, with the frame count the
// engine had at each call.
struct Calls {
    std::vector<std::string> seen;
    void note(const std::string& what, engine::Session* s) {
        seen.push_back(what + " " + std::to_string(s ? s->engine().frameCount() : -1));
    }
};

class RecordingFrontend final : public engine::Frontend {
public:
    RecordingFrontend(Calls& calls, bool canQuit) : calls_(calls), canQuit_(canQuit) {}
    bool pollInput(engine::Session& s) override {
        session_ = &s;
        calls_.note("poll", session_);
        if (hideAt && s.engine().frameCount() == *hideAt) s.engine().setHidden(true);
        return true;
    }
    double waitFrame() override {
        calls_.note("wait", session_);
        return 0.02;
    }
    // Every second frame is drawn, on an output of 300 x 200 with filled bands.
    std::optional<engine::FrameOutput> outputSize() override {
        calls_.note("output", session_);
        if (session_->engine().frameCount() % 2 == 0) return std::nullopt;
        return engine::FrameOutput{{300, 200}, {true, {}}};
    }
    void present(const engine::DrawList& frame) override {
        calls_.note("present", session_);
        EXPECT_EQ(&frame, &session_->lastFrame()) << "the frame the session composed for this frame";
        EXPECT_TRUE(frame.filledBands());
        EXPECT_FLOAT_EQ(session_->lastFrameSize().x, 300);
    }
    bool canQuit() override { return canQuit_; }

    std::optional<std::int64_t> hideAt;

private:
    Calls& calls_;
    bool canQuit_;
    engine::Session* session_ = nullptr;
};

class RecordingAudio final : public engine::AudioSink {
public:
    explicit RecordingAudio(Calls& calls) : calls_(calls) {}
    void sync(const engine::Engine& e) override { calls_.seen.push_back("sync " + std::to_string(e.frameCount())); }
    void pause(bool paused) override { calls_.seen.push_back(paused ? "pause" : "resume"); }

private:
    Calls& calls_;
};

// A machine with one scene (a camera, and a quitter when asked), a recording window unless
// `windowError` says there is none, and the recording sound.
struct TestHost final : engine::Host {
    Calls calls;
    bool quitter = false;
    bool canQuit = true;
    std::optional<std::string> windowError;
    std::optional<std::int64_t> hideAt;
    int headlessMade = 0;

    std::unique_ptr<engine::SceneLibrary> loadScenes(const std::string&, const engine::Registry& registry,
                                                     std::vector<engine::Problem>& problems) override {
        json objects = json::array({{{"name", "cam"}, {"camera", {{"size", 5}, {"main", true}}}}});
        if (quitter) objects.push_back({{"name", "q"}, {"behaviours", {{{"class", "Quitter"}}}}});
        return engine::SceneLibrary::fromJson({"s"}, {{"s", {{"objects", objects}}}}, {}, json::object(),
                                              json::object(), registry, problems);
    }
    std::optional<std::string> readFile(const std::string&) override { return std::nullopt; }
    void openLink(std::string_view) override {}
    std::string systemLanguage() override { return "English"; }
    engine::DateTime localNow() override { return {}; }
    std::string defaultStorePath(std::string_view, std::string& why) override {
        why = "no store here";
        return {};
    }
    std::unique_ptr<engine::Frontend> makeFrontend(const engine::GameDefinition&, std::string& error) override {
        if (windowError) {
            error = *windowError;
            return nullptr;
        }
        auto f = std::make_unique<RecordingFrontend>(calls, canQuit);
        f->hideAt = hideAt;
        return f;
    }
    std::unique_ptr<engine::Frontend> makeHeadless(const engine::GameDefinition& game) override {
        ++headlessMade;
        return engine::Host::makeHeadless(game);
    }
    std::unique_ptr<engine::AudioSink> makeAudio(const engine::GameDefinition&) override {
        return std::make_unique<RecordingAudio>(calls);
    }
};

engine::GameDefinition testGame() {
    engine::GameDefinition game;
    game.programName = "test";
    game.screen = {450, 800};
    game.registerBehaviours = [](engine::Registry& r) { r.add<Quitter>("Quitter"); };
    return game;
}

int play(TestHost& host, std::vector<std::string> args) {
    engine::Runner runner(testGame(), host);
    args.insert(args.end(), {"--store", ":memory:"});
    return runner.run(args);
}

TEST(FrontendContract, EachTurnRunsTheFrameFeedsTheSoundAndComposesOnlyWhatIsDrawn) {
    TestHost host;
    ASSERT_EQ(play(host, {"--frames", "3"}), 0);
    const std::vector<std::string> expected = {
        "poll 0", "wait 0", "sync 1", "output 1", "present 1",  // an odd frame is drawn
        "poll 1", "wait 1", "sync 2", "output 2",               // an even one is not
        "poll 2", "wait 2", "sync 3", "output 3", "present 3",
    };
    EXPECT_EQ(host.calls.seen, expected);
}

TEST(FrontendContract, TheSoundPausesTheMomentTheGameIsHidden) {
    TestHost host;
    host.hideAt = 1;
    ASSERT_EQ(play(host, {"--frames", "2"}), 0);
    const std::vector<std::string> expected = {"poll 0", "wait 0", "sync 1", "output 1", "present 1",
                                               "poll 1", "pause",  "wait 1", "sync 2",   "output 2"};
    EXPECT_EQ(host.calls.seen, expected);
}

TEST(FrontendContract, AFixedFrameDeltaTakesThePlaceOfTheWait) {
    TestHost host;
    engine::Runner runner(testGame(), host);
    ASSERT_FALSE(runner.start({"--store", ":memory:", "--dt", "0.25"}));
    ASSERT_TRUE(runner.step());
    EXPECT_DOUBLE_EQ(runner.session()->engine().realTime(), 0.25);
    runner.finish();
    EXPECT_EQ(std::count(host.calls.seen.begin(), host.calls.seen.end(), "wait 0"), 0);
}

TEST(FrontendContract, AQuitEndsTheLoopOnlyWhereTheFrontEndCanQuit) {
    struct Case {
        const char* what;
        bool canQuit;
        std::int64_t framesRun;
    };
    for (const Case c : {Case{"a window closes", true, 1}, Case{"a page stays", false, 4}}) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.quitter = true;
        host.canQuit = c.canQuit;
        engine::Runner runner(testGame(), host);
        ASSERT_FALSE(runner.start({"--store", ":memory:", "--frames", "4"}));
        while (runner.step()) {
        }
        EXPECT_EQ(runner.session()->engine().frameCount(), c.framesRun);
        EXPECT_EQ(runner.finish(), 0);
    }
}

TEST(FrontendContract, HeadlessIsAFrontEndOfItsOwnWithoutSound) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> windowError;
    };
    const Case cases[] = {{"--headless", {"--headless"}, std::nullopt},
                          {"no window to be had", {}, std::string("no display")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.windowError = c.windowError;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "2", "--dump-world"});
        testing::internal::CaptureStdout();
        ASSERT_EQ(play(host, args), 0);
        const json world = json::parse(testing::internal::GetCapturedStdout());
        EXPECT_EQ(host.headlessMade, 1);
        EXPECT_TRUE(host.calls.seen.empty()) << "neither the window nor the sound was used";
        EXPECT_NEAR(world["game_time"].get<double>(), 2.0 / 60, 1e-6) << "the headless front end's fixed frames";
    }
}

}  // namespace
