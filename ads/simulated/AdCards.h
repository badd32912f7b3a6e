#pragma once
// The simulated ads drawn plainly as what they are, over the game, in the engine's screen
// pixels: a grey "Test ad · banner" strip at the bottom of the screen's safe part (in the band
// below the game on a phone that leaves one), and for a full-screen ad a dark veil over the
// whole screen with a "Test ad" card and its close control (the same cards in the window and in
// the browser).
// The game registers them as a screen overlay of the frame composition (engine/draw/Compose.h).
#include <memory>

#include "ads/AdSdk.h"
#include "engine/draw/Compose.h"
#include "engine/draw/DrawList.h"

namespace ads {

// The close control of a full-screen test ad: centre and half size, in screen pixels.
struct AdCloseControl {
    float x, y, half;
    bool contains(engine::Vec2 p) const {
        return p.x >= x - half && p.x <= x + half && p.y >= y - half && p.y <= y + half;
    }
};
AdCloseControl adCloseControl();

// Adds the banner and the overlay, if any, to the frame (after DrawList::build).
void addAdCards(engine::DrawList& list, const AdSdk& sdk, engine::Vec2 screen);

// The cards of the game's SDK (the slot's, looked up at each use) as a screen overlay: drawn
// over the scene; while a full-screen ad covers the game it takes every tap (its close control
// closes the ad) and the back button (which closes it), as on a phone.
std::shared_ptr<engine::ScreenOverlay> adCardsOverlay(std::shared_ptr<AdSdkSlot> slot);

}  // namespace ads
