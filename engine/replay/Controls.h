#pragma once
// What a player watching a replay sees and taps, laid over the scene: a "REPLAY" badge with the
// speed (a tap on it goes 1x, 2x, 4x, 1x ...) and a share button. While a replay is watched,
// every press is the watcher's, never the run's: the badge and the share button take theirs, a
// press on one of the run's stop buttons ends the watch, any other does nothing; the system
// back button ends it too.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/draw/Compose.h"
#include "engine/replay/Player.h"
#include "engine/replay/Recorder.h"

namespace engine {

class ReplayControls final : public ScreenOverlay {
public:
    // Where the badge and the share button are, in screen pixels.
    struct Box {
        float x, y, w, h;
        bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    };
    static Box badge(Vec2 screen);
    static Box shareButton(Vec2 screen);

    // `stopButtons`: the objects of a run that leave it (their press ends the watch). `share`
    // hands the watched replay's code to the platform's sharing; `labels` gives the share
    // button's words in the player's language.
    ReplayControls(std::vector<std::string> stopButtons, std::function<void(const std::string& code)> share,
                   std::function<ShareLabels(const Engine&)> labels = {})
        : stopButtons_(std::move(stopButtons)), share_(std::move(share)), labelsFor_(std::move(labels)) {}
    // The player and engine it controls; until then it is never up.
    void attach(ReplayPlayer& player, Engine& engine) {
        player_ = &player;
        engine_ = &engine;
        if (labelsFor_) labels_ = labelsFor_(engine);
    }
    bool up() const { return player_ && player_->playing(); }

    void draw(DrawList& list, Vec2 screen) override;
    bool takePress(Vec2 at) override;
    bool takeBack() override;

private:
    std::vector<std::string> stopButtons_;
    std::function<void(const std::string&)> share_;
    std::function<ShareLabels(const Engine&)> labelsFor_;
    ShareLabels labels_;
    ReplayPlayer* player_ = nullptr;
    Engine* engine_ = nullptr;
    double sharedAt_ = -1;  // real time of the last share
};

}  // namespace engine
