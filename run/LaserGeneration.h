#pragma once
// The laser sequence that ends a level: the background fades out while speed streaks rush
// past, warnings appear left or right in a random pattern, the lasers follow in the same
// order, then the level is raised, recoloured and the background fades back in.
#include <vector>

#include "engine/core/Behaviour.h"

namespace run {

class LaserGeneration : public engine::Behaviour {
public:
    engine::Template laser;
    engine::Template attention;
    engine::Template SpeedTrail;
    int count = 0;            // warnings to make at start; then warnings made so far
    std::vector<int> massiv;  // side of the k-th warning and laser: 0 left, 1 right

    static void describe(engine::ClassBuilder<LaserGeneration>& c);
    void awake() override;
    void start() override;
    void update() override;

    void SpeedTrailEffect();

private:
    void fadeOut(float dt);
    void warn();
    void fireLasers(float dt);
    void close(float dt);
    engine::Vec3 sideOf(int k) const;
    void spawnStreak(float x);

    int count2 = 0;
    engine::Ref danger;
    engine::Ref GENERATION;
    engine::Ref bg;
    engine::Ref left_side;
    engine::Ref right_side;
    int max_count = 0;
    float timer = 0;
    float timer2 = 1.57f;
    float timer3 = 0;
    float alpha = 1;
    // Set once the closing step has raised the level: a pause right after the last laser
    // keeps alpha at exactly 0 for many frames, and the level must still rise only once.
    bool levelRaised = false;
};

// Moves its object along its own up axis and removes it after its lifetime.
class MovementDown : public engine::Behaviour {
public:
    float speed = 0;       // 0 means -50
    float destr_time = 0;  // 0 means 4 seconds

    static void describe(engine::ClassBuilder<MovementDown>& c);
    void start() override;
    void update() override;
};

}  // namespace run
