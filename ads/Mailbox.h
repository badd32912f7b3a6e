#pragma once
// The ad channel's one-slot mailbox: the world position of the scene object "ADS". Its y
// holds one command, its z the reward flag; x carries nothing. The menu posts the banner
// commands, the channel's game end posts the ad requests and pays the reward, the driver
// serves the commands (ads/AdChannel.h).
//
// Values are compared for exact equality and only the values below are ever written. A
// later post replaces a command that was not served yet. A Mailbox is a view of the object
// for the length of one step: it holds a reference, not a handle, so keep none.
#include "engine/core/SceneObject.h"

namespace ads {

// The commands in y.
enum class Command { Idle = 0, Interstitial = 1, RewardedVideo = 2, ShowBanner = 3, HideBanner = 4 };

class Mailbox {
public:
    explicit Mailbox(engine::SceneObject& ads) : ads_(ads) {}

    // True when y holds exactly this command.
    bool holds(Command c) const { return ads_.position().y == value(c); }
    // Writes the command into y; x and z are kept.
    void post(Command c) {
        engine::Vec3 p = ads_.position();
        p.y = value(c);
        ads_.setPosition(p);
    }

    // True when z holds exactly the reward flag: a reward is due.
    bool rewardDue() const { return ads_.position().z == 1; }
    // Lowers the reward flag after paying; x and y are kept.
    void clearReward() {
        engine::Vec3 p = ads_.position();
        p.z = 0;
        ads_.setPosition(p);
    }

    // The driver's write when it serves a command or a reward arrives: the whole position,
    // (0, 0, 0), or (0, 0, 1) with the reward flag raised.
    void reset(bool rewardDue) { ads_.setPosition({0, 0, rewardDue ? 1.0f : 0.0f}); }

private:
    static float value(Command c) { return static_cast<float>(c); }
    engine::SceneObject& ads_;
};

}  // namespace ads
