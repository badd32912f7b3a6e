#include "harness/Bot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/runner/Runner.h"

namespace harness {

namespace {

using namespace std::string_view_literals;

// What an experienced player knows about the game's feel.
constexpr float kGravity = 9.81f;
constexpr float kHeroRadius = 0.3f;
constexpr float kMargin = 0.07f;       // keeps the plans clear of what the eye misjudges
constexpr float kStep = 2.0f / 60.0f;  // the bot thinks in steps of two frames
constexpr int kHorizon = 33;           // steps looked ahead (1.1 s)
constexpr int kLatestFirstTap = 16;    // the latest first tap a plan makes (kFirstTaps)
constexpr float kScreenTop = 9.5f;     // above the camera: what is on screen, and a little
// The laser rhythm: the first laser follows the last warning after about 1.6 s, the others
// come every 0.78 s, each from high above the screen, falling fast down one half.
constexpr double kFirstLaserDelay = 1.59;
constexpr double kLaserGap = 0.783;
constexpr float kLaserStart = 18;  // above the camera when it appears
constexpr float kLaserSpeed = -25;
constexpr float kLaserLength = 8;
constexpr float kLaserInner = 0.4f, kLaserOuter = 1.7f;  // the half it sweeps, from the centre
// The laser sequence's templates: a warning ahead of each laser, and the laser.
constexpr std::string_view kWarning = "Attention";
constexpr std::string_view kLaser = "Laser";
// The tap goes to the lower middle of the screen, far from the buttons at the top.
constexpr engine::Vec2 kTapPixel{225, 620};

// A plan, in steps from now: the first tap (-1: none), then either one tap back `second`
// steps later, or a tap every `period` steps, which keeps the hero hovering mid-corridor.
struct Plan {
    int first = -1;
    int second = -1;
    int period = 0;
    bool tapsAt(int k) const {
        if (first < 0 || k < first) return false;
        if (k == first) return true;
        if (period > 0) return (k - first) % period == 0;
        return second > 0 && k == first + second;
    }
};

struct Outcome {
    int hardHit = kHorizon + 1;  // first step of a deadly touch, past the horizon when none
    bool softHit = false;
    bool safe() const { return hardHit > kHorizon && !softHit; }
    bool hardSafe() const { return hardHit > kHorizon; }
};

// The steps during which the hero's height band meets the hazard's.
struct Window {
    int from, to;  // inclusive; from > to when never
};

Window overlapWindow(const Bot::Hazard& h, float heroY, float heroVy, float reach) {
    // Hazard bottom at time t: y0 + vy * (t - appearsAt); the hero at heroY + heroVy * t.
    const float rel = heroVy - h.vy;
    const float lo = h.y0 - h.vy * h.appearsAt - reach - heroY;
    const float hi = h.y1 - h.vy * h.appearsAt + reach - heroY;
    float t0, t1;
    if (std::fabs(rel) < 1e-4f) {
        if (lo > 0 || hi < 0) return {1, 0};
        t0 = 0;
        t1 = kHorizon * kStep;
    } else if (rel > 0) {
        t0 = lo / rel;
        t1 = hi / rel;
    } else {
        t0 = hi / rel;
        t1 = lo / rel;
    }
    t0 = std::max(t0, h.appearsAt);
    const int from = std::max(0, static_cast<int>(std::ceil(t0 / kStep)));
    const int to = std::min(kHorizon, static_cast<int>(std::floor(t1 / kStep)));
    return {from, to};
}

class Planner {
public:
    Planner(const std::vector<Bot::Hazard>& hazards, float x, float vx, float gravityX, float heroY, float heroVy,
            float wallX)
        : x_(x), vx_(vx), ax_(gravityX >= 0 ? kGravity : -kGravity), wall_(wallX) {
        // For each step, the hazards whose height band meets the hero's then.
        std::array<Window, kMaxHazards> windows{};
        const std::size_t n = std::min(hazards.size(), kMaxHazards);
        for (std::size_t i = 0; i < n; ++i) {
            windows[i] = overlapWindow(hazards[i], heroY, heroVy, kHeroRadius + kMargin);
            for (int k = std::max(windows[i].from, 0); k <= windows[i].to; ++k) ++first_[k + 1];
        }
        for (int k = 0; k <= kHorizon; ++k) first_[k + 1] += first_[k];
        active_.resize(first_[kHorizon + 1]);
        std::array<int, kHorizon + 1> fill{};
        for (std::size_t i = 0; i < n; ++i) {
            for (int k = std::max(windows[i].from, 0); k <= windows[i].to; ++k)
                active_[first_[k] + fill[k]++] = {hazards[i].x0, hazards[i].x1, hazards[i].soft};
        }
    }

    // Flies the plan step by step and stops at the first deadly touch. Plans that tap alike
    // up to a step fly alike up to it, so a plan goes on from the flight it shares most with:
    // staying (no tap) up to its first tap, then its first tap alone up to its second.
    Outcome evaluate(const Plan& plan) {
        if (!stay_.flown) fly(stay_, Plan{}, nullptr, -1);
        if (plan.first < 0 || stay_.out.hardHit <= plan.first) return stay_.out;
        Flight& single = single_[static_cast<std::size_t>(plan.first)];
        if (!single.flown) fly(single, Plan{plan.first}, &stay_, plan.first);
        const int second = plan.period > 0 ? plan.first + plan.period : plan.second > 0 ? plan.first + plan.second : -1;
        if (second < 0 || second >= kHorizon || single.out.hardHit <= second) return single.out;
        Flight rest;
        fly(rest, plan, &single, second);
        return rest.out;
    }
    bool anyNear() const { return !active_.empty(); }

private:
    struct State {
        float x, v, a;
        bool softHit;
    };
    struct Flight {
        bool flown = false;
        Outcome out;
        std::array<State, kHorizon + 1> after;  // the state after each step flown
    };

    // Flies `plan` on from the state `base` had after step `from` (-1: from now).
    void fly(Flight& f, const Plan& plan, const Flight* base, int from) const {
        constexpr float h = kStep / 2;  // the physics' own step
        const float reach = kHeroRadius + kMargin;
        State s = base ? base->after[static_cast<std::size_t>(from)] : State{x_, vx_, ax_, false};
        f.flown = true;
        for (int k = from + 1; k <= kHorizon; ++k) {
            if (k > 0) {
                // A tap at step k - 1 flips the gravity from then on.
                if (plan.tapsAt(k - 1)) s.a = -s.a;
                s.v += s.a * h;
                s.x += s.v * h;
                s.v += s.a * h;
                s.x += s.v * h;
                if (s.x > wall_) {
                    s.x = wall_;
                    s.v = std::min(s.v, 0.0f);
                }
                if (s.x < -wall_) {
                    s.x = -wall_;
                    s.v = std::max(s.v, 0.0f);
                }
            }
            for (int j = first_[k]; j < first_[k + 1]; ++j) {
                const Span& hz = active_[j];
                if (s.x + reach <= hz.x0 || s.x - reach >= hz.x1) continue;
                if (!hz.soft) {
                    f.out = {k, s.softHit};
                    return;
                }
                s.softHit = true;
            }
            f.after[static_cast<std::size_t>(k)] = s;
        }
        f.out = {kHorizon + 1, s.softHit};
    }

    // What the flights need of a hazard: where it is across.
    struct Span {
        float x0, x1;
        bool soft;
    };
    static constexpr std::size_t kMaxHazards = 250;
    std::array<int, kHorizon + 2> first_{};  // active_[first_[k] .. first_[k + 1]) meet step k
    std::vector<Span> active_;
    float x_, vx_, ax_, wall_;
    Flight stay_;
    std::array<Flight, kLatestFirstTap + 1> single_;  // by the step of the first tap
};

// Plans, in steps from now: the first tap, and how long after it the hero turns back.
constexpr std::array<int, 13> kFirstTaps{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, kLatestFirstTap};
constexpr std::array<int, 10> kReturnAfter{-1, 4, 6, 8, 10, 13, 16, 20, 24, 28};
constexpr std::array<int, 4> kHoverPeriods{6, 8, 10, 13};

}  // namespace

void Bot::beforeFrame(engine::Engine& e) {
    if (e.timeScale() == 0) return;
    engine::Ref hero = e.find(heroName_);
    engine::Ref camera = e.mainCameraObject();
    if (!hero || !camera || hero->destroyPending()) {
        haveHero_ = false;
        return;
    }
    const engine::Vec3 p = hero->position();
    const float dt = e.deltaTime();
    if (haveHero_ && hero_ == hero && dt > 0) {
        heroVx_ = (p.x - heroX_) / dt;
        heroVy_ = (p.y - heroY_) / dt;
    } else {
        heroVx_ = 0;
        heroVy_ = 0;
    }
    // Resting against a wall: pulled toward it and not moving for a few frames (the top of a
    // hover also stands still, but only for a moment).
    const bool pulledOut = (p.x > 0) == (e.gravity().x > 0);
    restingFrames_ = std::fabs(heroVx_) < 0.05f && pulledOut ? restingFrames_ + 1 : 0;
    if (restingFrames_ >= 3) wallX_ = std::fabs(p.x);
    hero_ = hero;
    haveHero_ = true;
    heroX_ = p.x;
    heroY_ = p.y;

    const float cameraY = camera->position().y;
    look(e, *hero, cameraY);
    predictLasers(e, cameraY);
    if (decideTap(e)) {
        e.queuePress(kTapPixel);
        ++taps_;
    }
}

void Bot::look(engine::Engine& e, engine::SceneObject& hero, float cameraY) {
    hazards_.clear();
    seen_.clear();
    const float bottom = hero.position().y - 2;
    const float top = cameraY + kScreenTop;
    const engine::SceneObject* camera = e.mainCamera();
    for (const engine::Scene* scene : e.loadedScenes()) {
        for (const auto& root : scene->roots) {
            // Roots stand where their local position says; track elements are one unit tall,
            // so a whole element off the screen is passed over at once.
            if (root.get() == camera || root.get() == &hero) continue;
            const float y = root->localPosition().y;
            const std::string_view name = root->name();
            if (name == kWarning || name == kLaser) {
                if (y < top) rememberLaserPattern(e, *root);
                if (name == kWarning) continue;
            } else if (y < bottom - 1 || y > top + 1) {
                continue;
            }
            lookAt(e, *root, bottom, top, cameraY);
        }
    }
    std::swap(seen_, lastSeen_);
}

void Bot::lookAt(engine::Engine& e, engine::SceneObject& o, float bottom, float top, float cameraY) {
    for (const auto& child : o.children()) lookAt(e, *child, bottom, top, cameraY);
    if (!o.hasBody()) return;
    const std::string_view tag = o.tag();
    const bool deadly = tag == tags::Enemy || tag == tags::Bonus;  // a harmless ship looks the same
    const bool gold = tag == tags::Gold;
    if (!deadly && !gold) return;
    const engine::Vec3 at = o.position();
    const float y = at.y;
    if (y < bottom || y > top || o.destroyPending()) return;
    const std::string_view picture =
        o.hasSprite() && o.sprite().picture ? std::string_view(o.sprite().picture.picture->name) : std::string_view();
    const bool risky = gold && picture == "ship_gold"sv && y > cameraY + 2;
    if (!deadly && !risky) return;
    // Green ships vanish once they pass the camera's middle, before the hero gets there.
    if (picture == "ship_green"sv && y < cameraY && heroVy_ < 9) return;

    const float dt = e.deltaTime();
    const engine::Vec3 s = o.lossyScale();
    const float x = at.x;
    for (const auto& c : o.body().colliders) {
        const float cx = x + c.shape.offset.x * s.x;
        const float cy = y + c.shape.offset.y * s.y;
        float hw = 0, hh = 0;
        if (c.shape.kind == engine::physics::Shape::Kind::Circle) {
            hw = hh = c.shape.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        } else {
            hw = c.shape.size.x * 0.5f * std::fabs(s.x);
            hh = c.shape.size.y * 0.5f * std::fabs(s.y);
        }
        if (hw <= 0.001f) continue;
        if (picture == "ship_black"sv) {  // it turns into any of the ships; the largest counts
            hw = std::max(hw, 0.55f);
            hh = std::max(hh, 0.45f);
        }
        Hazard h{cx - hw, cx + hw, cy - hh, cy + hh};
        // A red ship jumps to its mirror place once it passes the camera's middle.
        if (picture == "ship_red"sv && y >= cameraY) h = {-(cx + hw), -(cx - hw), cy - hh, cy + hh};
        h.soft = risky;
        h.vy = std::string_view(o.name()) == "Beam"sv ? kLaserSpeed : 0;
        for (const Seen& before : lastSeen_) {
            if (before.object.get() == &o && dt > 0) h.vy = (y - before.y) / dt;
        }
        hazards_.push_back(h);
    }
    seen_.push_back({engine::Ref(o), y});
}

void Bot::rememberLaserPattern(engine::Engine& e, engine::SceneObject& o) {
    auto known = [&o](std::vector<engine::Ref>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [](const engine::Ref& r) { return !r; }), list.end());
        return std::any_of(list.begin(), list.end(), [&o](const engine::Ref& r) { return r.get() == &o; });
    };
    const double now = e.gameTime();
    if (std::string_view(o.name()) == kWarning) {
        if (known(warningsSeen_)) return;
        warningsSeen_.emplace_back(o);
        if (now - std::max(lastWarningAt_, lastLaserAt_) > 2.5) {  // a new sequence
            pattern_.clear();
            lasersFired_ = 0;
        }
        pattern_.push_back(o.position().x > 0 ? 1 : 0);
        lastWarningAt_ = now;
        return;
    }
    if (known(lasersSeen_)) return;
    lasersSeen_.emplace_back(o);
    ++lasersFired_;
    // Seen as it enters the screen: it came into being a little earlier, high above.
    const float camY = e.mainCameraObject()->position().y;
    lastLaserAt_ = now - (camY + kLaserStart - o.position().y) / (-kLaserSpeed + std::max(heroVy_, 0.0f));
}

void Bot::predictLasers(engine::Engine& e, float cameraY) {
    const double now = e.gameTime();
    if (now - std::max(lastWarningAt_, lastLaserAt_) > 6) return;  // no sequence running
    for (int k = lasersFired_; k < static_cast<int>(pattern_.size()); ++k) {
        const double spawn = lasersFired_ > 0 ? lastLaserAt_ + kLaserGap * (k - lasersFired_ + 1)
                                              : lastWarningAt_ + kFirstLaserDelay + kLaserGap * k;
        const float at = static_cast<float>(spawn - now);
        if (at > kHorizon * kStep) break;
        const float y = cameraY + heroVy_ * at + kLaserStart;
        Hazard h = pattern_[static_cast<std::size_t>(k)] == 1 ? Hazard{kLaserInner, kLaserOuter, y, y + kLaserLength}
                                                              : Hazard{-kLaserOuter, -kLaserInner, y, y + kLaserLength};
        h.vy = kLaserSpeed;
        h.appearsAt = at;
        hazards_.push_back(h);
    }
}

bool Bot::decideTap(engine::Engine& e) {
    Planner planner(hazards_, heroX_, heroVx_, e.gravity().x, heroY_, heroVy_, wallX_);
    if (!planner.anyNear()) {
        windowStart_ = -1;
        return false;
    }
    const Outcome stay = planner.evaluate({});
    if (stay.safe()) {
        windowStart_ = -1;
        return false;
    }
    // For each moment of the first tap: the best plan that starts with it, worked out only
    // when the choice below asks for it.
    std::array<std::optional<Outcome>, kFirstTaps.size()> cache;
    auto best = [&](std::size_t i) -> const Outcome& {
        if (cache[i]) return *cache[i];
        // Until its first tap a plan flies as staying does: too late once staying is hit.
        if (kFirstTaps[i] >= stay.hardHit) return *(cache[i] = stay);
        Outcome b;
        b.hardHit = -1;
        auto consider = [&](const Plan& plan) {
            const Outcome o = planner.evaluate(plan);
            if (o.hardHit > b.hardHit || (o.hardHit == b.hardHit && b.softHit && !o.softHit)) b = o;
            return b.safe();
        };
        bool found = false;
        for (int back : kReturnAfter) {
            if ((found = consider({kFirstTaps[i], back}))) break;
        }
        for (int period : kHoverPeriods) {
            if (found || (found = consider({kFirstTaps[i], -1, period}))) break;
        }
        return *(cache[i] = b);
    };
    auto choose = [&](auto good) -> std::optional<bool> {
        if (good(stay)) return false;
        if (!good(best(0))) {
            for (std::size_t i = 1; i < kFirstTaps.size(); ++i) {
                if (good(best(i))) return false;  // a later tap will do: wait and see more
            }
            return std::nullopt;
        }
        // Tap in the middle of the span of good moments, not at its edge.
        std::size_t last = 0;
        while (last + 1 < kFirstTaps.size() && good(best(last + 1))) ++last;
        const double now = e.gameTime();
        if (windowStart_ < 0) windowStart_ = now;
        const double end = now + kFirstTaps[last] * kStep;
        return last == 0 || now >= (windowStart_ + end) / 2;
    };
    std::optional<bool> tap = choose([](const Outcome& o) { return o.safe(); });
    if (!tap) tap = choose([](const Outcome& o) { return o.hardSafe(); });
    if (!tap) {
        // Nothing survives: put off the touch as long as possible.
        int waiting = stay.hardHit;
        for (std::size_t i = 1; i < kFirstTaps.size(); ++i) waiting = std::max(waiting, best(i).hardHit);
        tap = best(0).hardHit > waiting;
    }
    if (*tap) windowStart_ = -1;
    return *tap;
}

void addBotFlags(engine::Runner& runner) {
    runner.flags().add({"--autoplay", "", "let the bot play the runs (taps like a touch)", [&runner](std::string_view) {
                            auto bot = std::make_shared<Bot>();
                            runner.addBeforeFrame([bot](engine::Engine& e, std::int64_t) { bot->beforeFrame(e); });
                        }});
}

}  // namespace harness
