#include "decorations/Fades.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace decorations {

namespace {
// Fades change only the alpha of the sprite tint; red, green and blue stay as they are.
void setAlpha(engine::SceneObject& object, float alpha) { object.sprite().color.a = alpha; }
}  // namespace

// --- AlphaBgSdw --------------------------------------------------------------------------

void AlphaBgSdw::describe(engine::ClassBuilder<AlphaBgSdw>& c) {
    c.field("alphas", &AlphaBgSdw::alphas).hidden("side", &AlphaBgSdw::side).hidden("timer", &AlphaBgSdw::timer);
}

void AlphaBgSdw::start() {
    if (alphas == 1) {
        side = -1;
        timer = 1;
    }
    if (alphas == 0) {
        side = 1;
        timer = 0;
    }
}

void AlphaBgSdw::update() {
    // A holding fade (any starting alpha other than 0 or 1) leaves the colour alone for good;
    // a fade stopped from outside (`liftShade`) stops at once.
    if (side == 0 || removePending()) return;
    timer += engine().deltaTime() * static_cast<float>(side);
    setAlpha(object(), timer);
    const bool pastEnd = side == -1 ? timer < 0 : timer > 1;
    if (pastEnd) remove();
}

// --- AlphaLift ---------------------------------------------------------------------------

void AlphaLift::describe(engine::ClassBuilder<AlphaLift>&) {}

void AlphaLift::update() {
    for (const auto& b : object().behaviours()) {
        if (b.get() != this && !b->removePending() && dynamic_cast<AlphaBgSdw*>(b.get())) {
            remove();
            return;
        }
    }
    const float alpha = std::max(0.0f, std::min(1.0f, object().sprite().color.a) - engine().deltaTime());
    setAlpha(object(), alpha);
    if (alpha <= 0) remove();
}

void liftShade(engine::Engine& engine, engine::SceneObject& shade) {
    bool lifting = false;
    for (const auto& b : shade.behaviours()) {
        if (b->removePending()) continue;
        if (dynamic_cast<AlphaBgSdw*>(b.get())) b->remove();
        if (dynamic_cast<AlphaLift*>(b.get())) lifting = true;
    }
    if (!lifting) engine.attach<AlphaLift>(shade);
}

// --- AlphaButton -------------------------------------------------------------------------

void AlphaButton::describe(engine::ClassBuilder<AlphaButton>& c) {
    c.field("start_time", &AlphaButton::start_time)
        .hidden("timer", &AlphaButton::timer)
        .hidden("side", &AlphaButton::side);
}

void AlphaButton::start() {
    side = 1;
    timer = start_time;
}

void AlphaButton::update() {
    const float dt = engine().deltaTime();
    if (side == 0) timer -= dt;
    if (side == 1) timer += dt;
    // The phase runs past the visible range on both sides: those stretches are the holds.
    if (timer < -3) {
        timer = 0;
        side = 1 - side;
    }
    if (timer > 4) {
        timer = 1;
        side = 1 - side;
    }
    setAlpha(object(), timer);
    if (timer < 0) setAlpha(object(), 0);
    if (timer > 1) setAlpha(object(), 1);
}

// --- AlphaToLow --------------------------------------------------------------------------

void AlphaToLow::describe(engine::ClassBuilder<AlphaToLow>& c) { c.hidden("timer", &AlphaToLow::timer); }

void AlphaToLow::start() {
    // Riding on the camera keeps the fading picture at its place on screen.
    engine::Ref camera = engine().mainCameraObject();
    object().setParent(&*camera, true);
}

void AlphaToLow::update() {
    timer -= engine().deltaTime();
    setAlpha(object(), timer);
    if (timer < 0) engine().destroy(object());
}

// --- how_to_play -------------------------------------------------------------------------

void how_to_play::describe(engine::ClassBuilder<how_to_play>& c) {
    c.hidden("timer", &how_to_play::timer).hidden("timer2", &how_to_play::timer2);
}

void how_to_play::start() {
    engine::Store& store = engine().store();
    if (store.getInt(keys::first) == 1) {
        engine().destroy(object());
        return;
    }
    store.setInt(keys::first, 1);
    engine().destroy(object(), 9);
}

void how_to_play::update() {
    const float dt = engine().deltaTime();
    timer += dt;
    // The alpha shown lags one frame behind the fade value.
    setAlpha(object(), timer2);
    const float step = dt * 0.8f;
    if (timer <= 5) {
        timer2 += step;
        if (timer2 > 1) timer2 = 1;
    } else {
        timer2 -= step;
        if (timer2 < 0) timer2 = 0;
    }
}

// --- Translate ---------------------------------------------------------------------------

void Translate::describe(engine::ClassBuilder<Translate>& c) {
    c.field("Rus", &Translate::Rus).field("Eng", &Translate::Eng);
}

void Translate::start() { object().text().text = engine().systemLanguage() == languages::Russian ? Rus : Eng; }

}  // namespace decorations
