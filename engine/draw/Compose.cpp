/*
 * Refills one reused draw list each frame, the scene before the overlays.
 */
#include "engine/draw/Compose.h"

namespace engine {

const DrawList& FrameComposer::compose(Engine& engine, float outputWidth, float outputHeight, Surround surround) {
    list_.build(engine, outputWidth, outputHeight, surround);
    const Vec2 screen = engine.screenSize();
    // Must follow build, which clears the list and sets the scale and clipping the overlays draw
    // with.
    for (const auto& overlay : overlays_) overlay->draw(list_, screen);
    return list_;
}

}  // namespace engine
