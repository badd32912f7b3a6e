#pragma once
// The menu controller and its press feedback.
//
// `MenuMain` sits on the menu's main camera object. Every touch that hits a collider gets a
// `ButtonClick`; when the feedback ends the touched object comes back as "DoAction", and the
// object's name (or tag) picks the action. Actions with work over several frames (panel
// slides, the one-second fade before a launch or an exit) wait as one pending action in
// `info`; a later action that writes `info` replaces it.
//
// The panels' own work lives beside them: the hero shop (HeroShop), the music panel (Music),
// the player's class (PlayerClass), the daily gift and the video reward (Gifts); the
// controller hands them the press and keeps the pending action.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace menu {

class MenuMain : public engine::Behaviour {
public:
    engine::Ref buyparticle;  // template spawned on a bought hero's button
    engine::Ref GoldEffect;   // template of the floating "50" of the daily gift
    // What a hero the player cannot afford says on its button, on a plate of its own that reads
    // over any hero's picture (the template `CoinsMissingNote`); "{}" stands for the coins missing.
    engine::Ref CoinsMissingNote;
    std::string CoinsMissingEng, CoinsMissingRus;

    static void describe(engine::ClassBuilder<MenuMain>& c);
    void awake() override;
    void start() override;
    void update() override;

    // Message handlers.
    void DoAction(const engine::Ref& infs);
    void GoldUpdate();

    // The class label and its progress; lifts the shop cover from class 5 on.
    void YourClass();
    // A press on one of the 13 track entries, whose name is already in `info`.
    void TapMusicSelected();
    // Shows the highlight of the chosen entry only. The argument is not used.
    void MusicSelected(const std::string& inf);

    // The pending action, for checks from outside.
    const std::string& pendingAction() const { return info; }
    // Whether an object of that name or tag would run an action when delivered (scene checks).
    static bool isActionName(std::string_view name) { return actions().find(name) != actions().end(); }
    static bool isActionTag(std::string_view tag);

private:
    // DoAction's entries by the pressed object's name; the handler gets that name.
    using Action = void (*)(MenuMain& menu, const std::string& name);
    using ActionTable = std::map<std::string, Action, std::less<>>;
    static const ActionTable& actions();

    // The pending-action rows of each frame.
    void runPendingAction();
    // Moves "menus" along its own x; true once it has passed `stop` (and is snapped to it).
    bool slide(const engine::Ref& menus, float direction, float stop);
    void launchRun(int levelFrom, int mode, const char* scene, bool showBanner);
    void afterReturnToMain();
    void writeRecordLabels();
    void claimDailyGift();

    engine::Ref bg_sdw;
    engine::Ref t_gold;
    engine::Ref t_gold2;
    engine::Ref t_class_name;
    engine::Ref t_hard_lvl;
    engine::Ref t_timer_lvl;
    engine::Ref t_play_lvl;
    engine::Ref t_play_lvl_easy;
    engine::Ref t_play_lvl_hard;
    engine::Ref t_play_lvl_medium;
    engine::Ref game_modes;
    engine::Ref t_nextlevel;
    std::string info;                 // the pending action; empty when none
    float timer = 0;                  // seconds since the pending action was set
    float summ_level = 0;             // the class score of this menu visit
    int lang = 0;                     // 1 on a Russian system
    std::uint64_t storeChanges_ = 0;  // the store's outside changes shown so far
};

// The press feedback: the touched object shrinks to 85 % and grows back at one scale unit
// per second; once past its rest size it is handed to `MenuMain` and this behaviour goes.
class ButtonClick : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<ButtonClick>& c);
    void start() override;
    void update() override;

private:
    float speed = 0;    // regrowth in scale units per second
    float start_x = 0;  // the object's x scale at the press: its rest size
};

// World y of an object, x and z kept.
void setWorldY(engine::SceneObject& o, float y);
void setWorldX(engine::SceneObject& o, float x);

}  // namespace menu
