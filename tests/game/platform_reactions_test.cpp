// What the game adds for the device, on the shipped scenes: a run the player cannot see
// pauses as its pause button does and waits paused; the menu rests; where the game cannot
// quit the menu shows no Exit; a death buzzes the device once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/data/SceneData.h"
#include "foundation/Keys.h"
#include "game/PlatformReactions.h"
#include "run/Control.h"
#include "tests/support/PlayedGame.h"

namespace {

struct DeviceGame : testing_support::PlayedGame {
    // `scene` past the tutorial, a run in the easy mode (the timer mode in "timelaps"), two
    // frames after the start-up scene handed over to it.
    explicit DeviceGame(const std::string& scene, bool canQuit = true)
        : PlayedGame({.scene = scene,
                      .ints = {{keys::first, 1}, {keys::lvl_type, scene == "timelaps" ? 3 : 1}},
                      .canQuit = canQuit}) {
        frames(2);
    }
    std::string pauseButtonPicture() { return obj("b_pause").sprite().picture.picture->name; }
    std::string pictureOfPauseButton(std::size_t i) {
        return obj("b_pause").get<run::Texture_bank>().sprites.at(i).picture->name;
    }
    void tapOn(const char* name) { engine->queuePress(engine->worldToScreen(obj(name).position())); }
};

TEST(HiddenGame, ARunPausesAsItsPauseButtonDoesAndWaitsPausedUntilTheButtonIsTapped) {
    for (const char* scene : {"1", "timelaps"}) {
        SCOPED_TRACE(scene);
        DeviceGame g(scene);
        g.frames(30);
        ASSERT_EQ(g.engine->timeScale(), 1);
        const std::string running = g.pauseButtonPicture();

        g.engine->setHidden(true);
        EXPECT_EQ(g.engine->timeScale(), 0);
        EXPECT_EQ(g.pauseButtonPicture(), g.pictureOfPauseButton(1)) << "the play picture";
        EXPECT_NE(g.pauseButtonPicture(), running);
        const float y = g.obj("hero").position().y;
        g.engine->setHidden(false);
        g.frames(60);
        EXPECT_EQ(g.engine->timeScale(), 0) << "back in front, the run waits";
        EXPECT_EQ(g.obj("hero").position().y, y);

        g.tapOn("b_pause");
        g.frames(2);
        EXPECT_EQ(g.engine->timeScale(), 1);
        EXPECT_EQ(g.pauseButtonPicture(), running);
        EXPECT_GT(g.obj("hero").position().y, y);
        EXPECT_EQ(g.store->getInt(keys::Jumps), 0) << "the button's tap is no leap";
    }
}

TEST(HiddenGame, ARunPausedByThePlayerStaysPausedAndTheMenuRests) {
    DeviceGame g("1");
    g.tapOn("b_pause");
    g.frames(1);
    ASSERT_EQ(g.engine->timeScale(), 0);
    g.engine->setHidden(true);
    g.engine->setHidden(false);
    EXPECT_EQ(g.engine->timeScale(), 0) << "hiding never toggles the pause back";
    EXPECT_EQ(g.pauseButtonPicture(), g.pictureOfPauseButton(1));

    DeviceGame menu("menu");
    menu.engine->setHidden(true);
    menu.frames(5);
    EXPECT_EQ(menu.engine->timeScale(), 1);
    menu.engine->setHidden(false);
    EXPECT_EQ(menu.engine->timeScale(), 1);
}

TEST(ExitButton, ShownWhereTheGameCanQuitAndHiddenWhereItCannot) {
    for (bool canQuit : {true, false}) {
        SCOPED_TRACE(canQuit ? "desktop" : "browser");
        DeviceGame g("menu", canQuit);
        g.frames(5);
        EXPECT_EQ(static_cast<bool>(g.engine->find("exit")), canQuit);
        EXPECT_TRUE(g.engine->find("play")) << "the other buttons stay";
    }
}

TEST(DeathBuzz, ADeathInTheShippedRunBuzzesTheDeviceOnceForAsLongAsTheCameraShakes) {
    DeviceGame g("1");
    int deaths = 0;
    for (int i = 0; i < 60 * 60 && deaths == 0; ++i) {  // a hero never tapped meets an enemy
        g.frames(1);
        deaths = g.store->getInt(keys::Death);
    }
    ASSERT_EQ(deaths, 1);
    EXPECT_TRUE(g.platform.vibrations.empty()) << "the shake starts on the next frame";
    g.frames(30);
    EXPECT_THAT(g.platform.vibrations, testing::ElementsAre(300));
}

}  // namespace
