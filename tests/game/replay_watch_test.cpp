// Watching a kept run in the game, as a player does it: the run played is kept, "Watch" beside
// its record plays it with the badge up, the badge changes the speed, the share button hands
// over its code, the stop button returns to the menu, and nothing saved has changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/runner/HeadlessGame.h"
#include "engine/runner/Runner.h"
#include "engine/runner/Session.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "game/Game.h"
#include "menu/ReplayMenu.h"
#include "run/Ghost.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PlayedGame.h"

namespace {

class ReplayWatch : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = engine::makeMemoryStore();
        store->setInt(keys::first, 1);
        store->setInt(keys::lvl_type, modes::timer);
        store->setInt(keys::lvl_cur, 500);
        start(std::move(store));
    }
    // A new game of the timer mode on `store`.
    void start(std::unique_ptr<engine::Store> store) {
        game_.reset();
        engine::HeadlessGame::Setup setup;
        setup.seed = 5;
        setup.scene = "timelaps";
        setup.store = std::move(store);
        setup.share = [this](const std::string& code) { shared_.push_back(code); };
        game_ = std::make_unique<engine::HeadlessGame>(testing_support::shippedGame(), platform_, std::move(setup));
        session_ = &game_->session();
    }
    // A copy of the session's store: its keys and its replays.
    std::unique_ptr<engine::Store> copyOfStore() {
        auto copy = engine::makeMemoryStore();
        for (const auto& [key, value] : session_->store().entries()) {
            if (const auto* i = std::get_if<std::int32_t>(&value)) copy->setInt(key, *i);
        }
        for (const auto& [name, code] : session_->store().replays()) copy->keepReplay(name, code);
        return copy;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) session_->advance(1.0 / 60, false);
    }
    // A timer run that leaps every 45 frames, `n` frames long.
    void play(int n) {
        for (int i = 0; i < n; ++i) {
            if (i % 45 == 0) engine().queuePress({225, 600});
            frames(1);
        }
    }
    // A tap where the main camera sees `name`, and the frames of the press feedback.
    void tap(const std::string& name) {
        const std::optional<engine::Vec2> at = session_->screenPointOf(name);
        ASSERT_TRUE(at) << name;
        session_->press(*at);
        frames(20);
    }
    engine::Engine& engine() { return session_->engine(); }

    testing_support::TestPlatform platform_;
    std::vector<std::string> shared_;
    std::unique_ptr<engine::HeadlessGame> game_;
    engine::Session* session_ = nullptr;
};

TEST_F(ReplayWatch, TheBestRunPlaysFromTheMenuWithTheBadgeAndChangesNothingSaved) {
    // A timer run, leaping now and then, left for the menu.
    frames(1);
    play(600);
    engine().loadScene("menu");
    frames(30);
    const engine::Replay* best = session_->shelf().best(modes::timer);
    ASSERT_TRUE(best) << "the run was kept as the timer mode's best";
    const std::size_t kept = session_->shelf().last().size();
    const std::string code = engine::toCode(*best);
    // Every menu start draws the leaderboard's place anew: that is the menu's, not the watch's.
    auto savedState = [this] {
        auto entries = session_->store().entries();
        std::erase_if(entries, [](const auto& e) { return e.first == keys::rank_pos; });
        return entries;
    };
    const auto saved = savedState();

    tap("play");
    tap(menu::ReplayMenu::watchButton(modes::timer));
    ASSERT_EQ(engine().sceneName(), "timelaps");
    ASSERT_TRUE(engine().replaying());
    const engine::Vec2 screen = session_->screen();
    const auto badge = engine::ReplayControls::badge(screen);
    session_->press({badge.x + badge.w / 2, badge.y + badge.h / 2});
    EXPECT_EQ(session_->player().speed(), 2);
    const auto share = engine::ReplayControls::shareButton(screen);
    session_->press({share.x + 5, share.y + 5});
    EXPECT_EQ(shared_, std::vector<std::string>{code});
    frames(5);
    EXPECT_TRUE(engine().replaying());

    const std::optional<engine::Vec2> stop = session_->screenPointOf("b_stop");
    ASSERT_TRUE(stop);
    session_->press(*stop);
    frames(3);
    EXPECT_EQ(engine().sceneName(), "menu");
    EXPECT_FALSE(engine().replaying());
    EXPECT_EQ(savedState(), saved) << "no coins, records or counters from the watch";
    EXPECT_EQ(session_->shelf().last().size(), kept) << "a watched run is not kept again";
}

// The share button speaks the player's language, before a share and after it; the badge's
// "REPLAY" is the same in both.
TEST_F(ReplayWatch, TheShareButtonSpeaksThePlayersLanguage) {
    struct Case {
        const char* language;
        const char* share;
        const char* shared;
    };
    for (const Case& c : {Case{"English", "SHARE", "SHARED"}, Case{"Russian", "ПОДЕЛИТЬСЯ", "ОТПРАВЛЕНО"}}) {
        SCOPED_TRACE(c.language);
        platform_.language = c.language;
        SetUp();
        frames(1);
        play(120);
        engine().loadScene("menu");
        frames(2);
        const engine::Replay* best = session_->shelf().best(modes::timer);
        ASSERT_TRUE(best);
        session_->watch(*best);
        frames(2);
        auto overlayTexts = [this] {
            const engine::DrawList& list = session_->compose(450, 800);
            std::vector<std::string> texts;
            for (std::size_t k = list.sceneLabels(); k < list.labels().size(); ++k)
                texts.push_back(list.labels()[k].text);
            return texts;
        };
        EXPECT_THAT(overlayTexts(), testing::UnorderedElementsAre("REPLAY 1\u00d7", c.share));
        const auto share = engine::ReplayControls::shareButton(session_->screen());
        session_->press({share.x + 5, share.y + 5});
        frames(1);
        EXPECT_THAT(overlayTexts(), testing::UnorderedElementsAre("REPLAY 1\u00d7", c.shared));
    }
}

// The ghost is a picture only: a run raced against it plays exactly as the same run without it.
TEST_F(ReplayWatch, TheGhostFliesBesideTheHeroAndTouchesNothing) {
    frames(1);
    play(900);
    engine().loadScene("menu");
    frames(2);
    ASSERT_TRUE(session_->shelf().best(modes::timer));
    const auto kept = copyOfStore();

    struct End {
        std::vector<std::pair<std::string, engine::Store::Value>> store;
        nlohmann::ordered_json scene;
        float ghostAlpha = 0;
        float ghostTravel = 0;
    };
    auto race = [&](bool ghosts) {
        auto store = engine::makeMemoryStore();
        for (const auto& [key, value] : kept->entries()) store->setInt(key, std::get<std::int32_t>(value));
        for (const auto& [name, code] : kept->replays()) store->keepReplay(name, code);
        start(std::move(store));
        session_->shelf().setGhosts(ghosts);
        frames(1);
        End end;
        const engine::Ref ghost = engine().find(objects::ghost);
        EXPECT_TRUE(ghost && !ghost->hasBody()) << "the ghost has no body in the player's world";
        const float y0 = ghost ? ghost->position().y : 0;
        for (int i = 0; i < 700; ++i) {
            if (i % 45 == 0) engine().queuePress({225, 600});
            frames(1);
            // Found again each frame: a death's reload makes a new one.
            if (const engine::Ref g = engine().find(objects::ghost)) {
                end.ghostAlpha = std::max(end.ghostAlpha, g->sprite().color.a);
                end.ghostTravel = std::max(end.ghostTravel, g->position().y - y0);
            }
        }
        end.store = session_->store().entries();
        for (auto& o : engine::dumpScene(engine()))
            if (o["name"] != objects::ghost) end.scene.push_back(o);
        return end;
    };
    const End with = race(true), without = race(false);
    EXPECT_FLOAT_EQ(with.ghostAlpha, run::Ghost::kAlpha) << "the ghost was seen";
    EXPECT_GT(with.ghostTravel, 5) << "and flew up the corridor";
    EXPECT_EQ(without.ghostAlpha, 0);
    EXPECT_EQ(with.store, without.store);
    EXPECT_EQ(with.scene, without.scene) << "the run went the same with its ghost";
}

}  // namespace
