#pragma once
// The colours of each level and the "LEVEL n" banner: the camera's colour tables, the walls
// that take the current wall colour when they appear, and the banner's text.
#include <vector>

#include "engine/core/Behaviour.h"

namespace run {

// On the main camera's object of each run scene.
class ColorMainGenerate : public engine::Behaviour {
public:
    engine::Color CurColorBg;
    engine::Color CurColorWall;
    engine::Template TextLevel;
    std::vector<engine::Color> bgcolor;    // level n at n - 1
    std::vector<engine::Color> wallcolor;  // level n at n - 1

    static void describe(engine::ClassBuilder<ColorMainGenerate>& c);
    void awake() override;

    void UpdateColor(int lvl);

private:
    engine::Ref bg;
};

// On a wall's sprite: takes the current wall colour when the wall starts.
class ColorOnWall : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<ColorOnWall>& c);
    void start() override;
};

// On the level banner: writes "LEVEL n" and removes the banner after `times` seconds.
class TextLevel : public engine::Behaviour {
public:
    float times = 0;
    engine::Ref textLvl;

    static void describe(engine::ClassBuilder<TextLevel>& c);
    void start() override;
};

}  // namespace run
