/*
 * Raises the room below to the largest overlay request before the scene is built, since the layout
 * depends on it, then lets the overlays draw over the result.
 */
#include "engine/draw/Compose.h"

#include <algorithm>

namespace engine {

const DrawList& FrameComposer::compose(Engine& engine, float outputWidth, float outputHeight, Surround surround) {
    for (const auto& overlay : overlays_) surround.roomBelow = std::max(surround.roomBelow, overlay->roomBelow());
    list_.build(engine, outputWidth, outputHeight, surround);
    const Vec2 screen = engine.screenSize();
    for (const auto& overlay : overlays_) overlay->draw(list_, screen);
    return list_;
}

}  // namespace engine
