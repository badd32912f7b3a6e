#include "menu/ReplayMenu.h"

#include <algorithm>
#include <iterator>

#include "engine/core/Engine.h"
#include "engine/replay/Replays.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace menu {

namespace {

constexpr int kModes[] = {modes::easy, modes::medium, modes::hard, modes::hardmode, modes::timer};
// Each mode's button, in the order of kModes.
constexpr const char* kModeButtons[] = {buttons::easy, buttons::medium, buttons::hard, buttons::hardmode,
                                        buttons::timer};
constexpr const char* kGhostSwitch = "ghost_switch";
constexpr const char* kGhostLabel = "t_ghost";

// The mode's button grows over the place of its watch button, gone while the mode has no run:
// its face, the faces of its own size under it and its box colliders reach the watch button's
// far edge, and what is on it moves with its middle.
void takeWatchPlace(engine::Engine& e, engine::SceneObject& button, engine::SceneObject& watch) {
    if (!button.hasSprite() || !watch.activeSelf()) return;
    const float scale = button.lossyScale().x;
    if (scale == 0) return;
    const float width = button.sprite().width;
    const float half = width * scale / 2, watchHalf = watch.sprite().width * watch.lossyScale().x / 2;
    const float x = button.position().x, wx = watch.position().x;
    const float left = std::min(x - half, wx - watchHalf), right = std::max(x + half, wx + watchHalf);
    const float grown = (right - left) / scale;
    if (!(grown > width)) return;
    button.sprite().width = grown;
    for (const auto& child : button.children()) {
        if (child->hasSprite() && child->sprite().width == width) child->sprite().width = grown;
    }
    if (button.hasBody()) {
        for (auto& c : button.body().colliders) {
            if (c.shape.kind == engine::physics::Shape::Kind::Box && c.shape.size.x == width) c.shape.size.x = grown;
        }
        e.reshapeBody(button);
    }
    engine::Vec3 at = button.position();
    at.x = (left + right) / 2;
    button.setPosition(at);
}

}  // namespace

void ReplayMenu::describe(engine::ClassBuilder<ReplayMenu>& c) { c.handler(messages::DoAction, &ReplayMenu::DoAction); }

void ReplayMenu::start() {
    if (engine().replays()) showGhostSetting();
}

// In the first frame's ticks, once every label has taken its language at its start: a watch
// button goes while its mode has no run to watch, and its mode's button takes its place.
void ReplayMenu::update() {
    if (placed_) return;
    placed_ = true;
    engine::Engine& e = engine();
    engine::Replays* replays = e.replays();
    for (std::size_t i = 0; i < std::size(kModes); ++i) {
        const engine::Ref watch = e.find(watchButton(kModes[i]));
        if (!watch || (replays && replays->best(kModes[i]))) continue;
        if (const engine::Ref button = e.find(kModeButtons[i])) takeWatchPlace(e, *button, *watch);
        watch->setActive(false);
    }
    if (!replays) {
        if (const engine::Ref ghost = e.find(kGhostSwitch)) ghost->setActive(false);
    }
}

void ReplayMenu::DoAction(const engine::Ref& pressed) {
    engine::Engine& e = engine();
    engine::Replays* replays = e.replays();
    if (!replays || !pressed) return;
    const std::string& name = pressed->name();
    if (name == kGhostSwitch) {
        replays->setGhosts(!replays->ghosts());
        showGhostSetting();
        return;
    }
    for (int mode : kModes) {
        if (name != watchButton(mode)) continue;
        if (const engine::Replay* best = replays->best(mode)) replays->watch(*best);
    }
}

void ReplayMenu::showGhostSetting() {
    engine::Engine& e = engine();
    const bool on = e.replays()->ghosts();
    const bool russian = e.systemLanguage() == languages::Russian;
    const char* mark = on ? "\u2713" : "\u2717";
    const std::string text = std::string(russian ? "Призрак " : "Ghost ") + mark;
    e.find(kGhostLabel)->text().text = text;
}

}  // namespace menu
