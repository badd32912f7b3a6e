#pragma once
// The replays in the menu: "Watch", a button beside each mode's button, plays the best kept run
// of that mode (the button is there only while there is one; until then the mode's button takes
// its place), and the ghost switch of the mode panel turns the race against the best run's ghost
// on and off.
#include <string>

#include "engine/core/Behaviour.h"

namespace menu {

// On the main camera's object, beside MenuMain: it gets the same "DoAction" of each press.
class ReplayMenu : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<ReplayMenu>& c);
    void start() override;
    void update() override;
    void DoAction(const engine::Ref& pressed);

    // The name of the watch button of a mode: "watch_" and the mode code.
    static std::string watchButton(int mode) { return "watch_" + std::to_string(mode); }

private:
    void showGhostSetting();
    bool placed_ = false;
};

}  // namespace menu
