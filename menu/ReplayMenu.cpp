#include "menu/ReplayMenu.h"

#include "engine/core/Engine.h"
#include "engine/replay/Replays.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace menu {

namespace {

constexpr int kModes[] = {modes::easy, modes::medium, modes::hard, modes::hardmode, modes::timer};
constexpr const char* kGhostSwitch = "ghost_switch";
constexpr const char* kGhostLabel = "t_ghost";

}  // namespace

void ReplayMenu::describe(engine::ClassBuilder<ReplayMenu>& c) { c.handler(messages::DoAction, &ReplayMenu::DoAction); }

void ReplayMenu::start() {
    if (engine().replays()) showGhostSetting();
}

// In the first frame's ticks, once every label has taken its language at its start: a watch
// button goes while its mode has no run to watch.
void ReplayMenu::update() {
    if (placed_) return;
    placed_ = true;
    engine::Engine& e = engine();
    engine::Replays* replays = e.replays();
    for (int mode : kModes) {
        if (const engine::Ref button = e.find(watchButton(mode))) button->setActive(replays && replays->best(mode));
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
