#pragma once
// The frame composition: the one step that turns the engine's state into the picture of a
// frame. The runner calls it once after each frame that is drawn (through its Session) and
// hands the picture to its front end, which only draws it: the desktop window
// (app/SdlFrontend), the headless screenshots and frame timings (app/OffscreenFrontend) and
// the browser's canvas (web/main_web) alike, so all of them show the same shapes.
//
// The picture, in this order: the scene (DrawList::build: the background, sprites and trails
// by draw order, the text labels), then the screen overlays the game registered, in the order
// they were added, in the engine's screen pixels. Composing reads the engine and changes
// nothing in it: the trails' points are sampled by the engine's own frame.
#include <memory>
#include <vector>

#include "engine/draw/DrawList.h"

namespace engine {

// A layer the game lays over the scene (an advertisement's card): what it draws and, while it
// is up, the presses it takes before the game sees them (a card's close control).
class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;
    // Adds its shapes after the scene's (DrawList::addOverlayRect, addOverlayText).
    virtual void draw(DrawList& list, Vec2 screen) = 0;
    // A press at a screen pixel: true when the overlay took it (the game then sees none).
    virtual bool takePress(Vec2 at) = 0;
    // The system back button: true when the overlay took it.
    virtual bool takeBack() = 0;
    // The height, in the engine's screen pixels, that the overlay keeps for itself below the
    // game's area (a banner's band): where the output fills the bands around the area, the
    // area is fitted above it, so that the overlay covers none of the game.
    virtual float roomBelow() const { return 0; }
};

class FrameComposer {
public:
    explicit FrameComposer(std::vector<std::shared_ptr<ScreenOverlay>> overlays) : overlays_(std::move(overlays)) {}

    // Builds the frame of the engine's scene and the overlays for an output of that many
    // pixels. The list stays valid until the next call.
    // `surround`: bare bars, or filled bands around the area kept inside the safe area.
    const DrawList& compose(Engine& engine, float outputWidth, float outputHeight, Surround surround = {});
    // The frame composed last (empty before the first).
    const DrawList& frame() const { return list_; }
    // The overlays, topmost last.
    const std::vector<std::shared_ptr<ScreenOverlay>>& overlays() const { return overlays_; }

private:
    std::vector<std::shared_ptr<ScreenOverlay>> overlays_;
    DrawList list_;
};

}  // namespace engine
