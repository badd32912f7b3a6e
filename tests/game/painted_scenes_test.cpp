// The shipped scenes as the window paints them: each frame painted over the last picture,
// only where something changed, comes out exactly as the same frame painted from nothing, a
// few hundred frames of the menu at rest and of a run with the bot playing; and the menu at
// rest repaints only a small part of its picture.
#include <gtest/gtest.h>

#include <string>

#include "engine/draw/FramePainter.h"
#include "game/Game.h"
#include "harness/Bot.h"
#include "tests/support/BlockText.h"
#include "tests/support/PlayedGame.h"

namespace {

constexpr int kW = 450, kH = 800;

struct PaintedScene {
    testing_support::PlayedGame game;
    harness::Bot bot;
    bool playing;
    testing_support::BlockText text, freshText;
    engine::FramePainter painter{text}, fresh{freshText};
    engine::DrawList list;
    double repainted = 0;  // pixels painted again, over all frames

    explicit PaintedScene(const std::string& scene) : game({.scene = scene, .seed = 3}), playing(scene != "menu") {}

    // Runs `frames` frames, each painted both ways; the first frame that differs fails.
    void run(int frames) {
        for (int f = 0; f < frames; ++f) {
            if (playing) bot.beforeFrame(*game.engine);
            game.frames(1);
            list.build(*game.engine, kW, kH);
            for (const engine::PixelRect& r : painter.paint(list, kW, kH))
                repainted += static_cast<double>(r.width()) * r.height();
            fresh.forget();
            fresh.paint(list, kW, kH);
            int differ = 0;
            for (std::size_t i = 0; i < painter.pixels().data.size(); ++i)
                differ += painter.pixels().data[i] != fresh.pixels().data[i];
            ASSERT_EQ(differ, 0) << "frame " << f;
        }
    }
};

TEST(PaintedScenes, TheMenuAtRestComesOutAsPaintedFromNothingAndRepaintsLittle) {
    PaintedScene menu("menu");
    menu.run(120);  // the opening: the shade lifts, the buttons pop in
    menu.repainted = 0;
    menu.run(240);
    EXPECT_LT(menu.repainted / 240, kW * kH / 4.0) << "pixels repainted a frame, at rest";
}

TEST(PaintedScenes, ARunWithTheBotPlayingComesOutAsPaintedFromNothing) {
    PaintedScene run("1");
    run.run(400);
}

}  // namespace
