/*
 * Switches the run's colours when a level begins and announces the level. UpdateColor paints the
 * background at once but only stores the wall colour; walls read it in their own start, so those
 * already standing keep the colour they took. The banner asks the generator for the level, which
 * therefore has to be raised before the banner starts.
 */
#include "run/LevelColors.h"

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Names.h"
#include "run/Gener.h"
#include "run/RunUtil.h"

namespace run {

// --- ColorMainGenerate -----------------------------------------------------------------

void ColorMainGenerate::describe(engine::ClassBuilder<ColorMainGenerate>& c) {
    c.field("CurColorBg", &ColorMainGenerate::CurColorBg)
        .field("CurColorWall", &ColorMainGenerate::CurColorWall)
        .field("TextLevel", &ColorMainGenerate::TextLevel)
        .field("bgcolor", &ColorMainGenerate::bgcolor)
        .field("wallcolor", &ColorMainGenerate::wallcolor)
        .hidden("bg", &ColorMainGenerate::bg)
        .handler(messages::UpdateColor, &ColorMainGenerate::UpdateColor);
}

void ColorMainGenerate::awake() { bg = engine().find(objects::bg); }

void ColorMainGenerate::UpdateColor(int lvl) {
    // The generator's first message may come before this behaviour's own creation, so "bg"
    // is looked up here every time.
    const long i = static_cast<long>(lvl) - 1;
    // Level n reads entry n - 1 of both tables. With 30 entries, level 31 gives index 30 and
    // returns here: the colours of the level before stay and no banner appears.
    if (i < 0 || i >= static_cast<long>(bgcolor.size()) || i >= static_cast<long>(wallcolor.size())) return;
    CurColorBg = bgcolor.at(static_cast<std::size_t>(i));
    CurColorWall = wallcolor.at(static_cast<std::size_t>(i));
    engine::Engine& e = engine();
    e.find(objects::bg)->sprite().color = CurColorBg;
    spawnWithOwnRotation(e, TextLevel, e.mainCameraObject()->position() + engine::Vec3{0, 23, 10});
}

// --- ColorOnWall -----------------------------------------------------------------------

void ColorOnWall::describe(engine::ClassBuilder<ColorOnWall>&) {}

void ColorOnWall::start() {
    object().sprite().color = engine().mainCameraObject()->get<ColorMainGenerate>().CurColorWall;
}

// --- TextLevel -------------------------------------------------------------------------

void TextLevel::describe(engine::ClassBuilder<TextLevel>& c) {
    c.field("times", &TextLevel::times).field("textLvl", &TextLevel::textLvl);
}

void TextLevel::start() {
    engine::Engine& e = engine();
    // The removal is booked first and takes effect after `times` seconds.
    e.destroy(object(), times);
    const int level = e.find(objects::GENERATION)->get<Gener>().level;
    textLvl->text().text = "LEVEL " + engine::formatNumber(level);
}

}  // namespace run
