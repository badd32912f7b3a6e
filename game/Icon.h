#pragma once
// The game's home-screen icon, painted from its own scene data: the first level's background
// as a soft gradient between two strips of its wall, and hero 1 rising in the middle with a
// short trail. web/build paints it at build time for the page's manifest (web/make_page_assets
// .cpp); no image of it is kept, so a new look of the hero or the level changes the icon too.
#include <string>

#include "engine/core/Assets.h"
#include "engine/data/SceneData.h"
#include "engine/draw/Raster.h"

namespace game {

struct IconLook {
    engine::Color background;               // the run camera's colour of level 1
    engine::Color wall;                     // the walls' colour of level 1
    const engine::Picture* hero = nullptr;  // hero 1's picture
    const engine::Picture* wallPicture = nullptr;
    engine::Color menuBackground;  // the page's theme and its splash screen
};

// What the icon shows, read from the run scene "1" (its camera's colours, the hero, the
// generator's first track element) and the menu's camera.
// Throws std::runtime_error naming the scene, object or field that is missing.
IconLook iconLook(const engine::SceneLibrary& scenes);

// A square icon of `size` pixels. `maskable`: the hero keeps well inside the middle circle
// that every launcher's mask keeps (80 % of the size), for icons that a launcher crops.
engine::Pixels paintIcon(const IconLook& look, int size, bool maskable);

// "#rrggbb" of a colour (its alpha left out).
std::string cssColour(engine::Color c);

}  // namespace game
