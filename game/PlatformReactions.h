#pragma once
// What the game adds for the device it runs on, beyond its rules:
//  - Hidden means paused: when the player cannot see the game (a page behind another tab or
//    app, the screen off, a window minimised or out of focus) during a run, the run pauses as
//    its pause button does (time scale 0, the button showing its play picture). Coming back it
//    stays paused until the player taps the button; the menu just rests. (The front ends stop
//    the sound while the game is hidden.)
//  - Where the game cannot quit (a browser page cannot close its tab), the menu shows no Exit
//    button, so that no tap leaves the player on a dark screen.
// Registered once on the engine, before the first scene loads; lives as long as the engine.
#include "engine/core/Engine.h"

namespace game {

void reactToPlatform(engine::Engine& engine);

}  // namespace game
