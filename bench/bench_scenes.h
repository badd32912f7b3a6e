#pragma once
// Scenes the benchmarks share, so that figures taken at different layers (raw Box2D, the
// physics wrapper, the whole engine) are of the same bodies.
#include <vector>

class b2World;

namespace bench {

// The physics corridor: two walls at x = -2.5 and x = 2.5, each of 25 unit boxes stacked
// one unit apart (y = 0 to 24), 10 slanted ledges between them that tip the balls towards
// the middle, and 5 balls that start near the top and fall down through it under
// gravity (0, -9.81). The bottom is open: a ball that drops below kCorridorBottom is put
// back where it started, so the world never settles and never sleeps.
struct CorridorBox {
    float x, y;
    float halfWidth, halfHeight;
    float angleDeg;
};

struct CorridorBall {
    float x, y;
    float radius;
};

inline constexpr float kCorridorGravity = -9.81f;
inline constexpr float kCorridorBottom = -1.0f;
inline constexpr float kCorridorFriction = 0.2f;
inline constexpr float kCorridorBallRestitution = 0.3f;

std::vector<CorridorBox> corridorBoxes();   // 60 static boxes
std::vector<CorridorBall> corridorBalls();  // 5 dynamic balls, density 1

}  // namespace bench

// Sets the corridor's gravity and creates its static boxes and balls in a raw Box2D world.
void buildBarePhysicsScene(b2World& world);
