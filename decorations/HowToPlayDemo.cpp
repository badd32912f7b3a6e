#include "decorations/HowToPlayDemo.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "foundation/Keys.h"

namespace decorations {

namespace {

constexpr float kDefaultPeriod = 1.6f;
constexpr float kPi = 3.14159265f;
// Within one period, in seconds from the tap.
constexpr float kPressEnd = 0.1f, kLiftEnd = 0.3f;     // the finger goes down, then up
constexpr float kRippleEnd = 0.5f;                     // the ring grows and fades
constexpr float kLeapStart = 0.08f, kLeapEnd = 0.58f;  // the hero crosses the corridor
constexpr float kArc = 0.6f;                           // how high the leap rises, world units

float smooth(float p) { return p * p * (3 - 2 * p); }
float phase(float t, float from, float to) { return std::clamp((t - from) / (to - from), 0.0f, 1.0f); }

}  // namespace

void HowToPlayDemo::describe(engine::ClassBuilder<HowToPlayDemo>& c) {
    c.field("heroes", &HowToPlayDemo::heroes)
        .field("wallX", &HowToPlayDemo::wallX)
        .field("period", &HowToPlayDemo::period);
}

void HowToPlayDemo::start() {
    if (period <= 0) period = kDefaultPeriod;
    for (const auto& child : object().children()) collect(*child);
    for (const auto& child : object().children()) {
        if (child->name() == "tutorial_hero") hero_ = child.get();
        if (child->name() == "tutorial_finger") finger_ = child.get();
        if (child->name() == "tutorial_ripple") ripple_ = child.get();
    }
    if (hero_) {
        heroAt_ = hero_->localPosition();
        // Before the menu's first start the key is still 0: the scene's own picture stays.
        const int current = engine().store().getInt(keys::CurrentHero);
        if (current >= 1 && current <= static_cast<int>(heroes.size()) && hero_->hasSprite()) {
            const engine::PictureRef picture = heroes[static_cast<std::size_t>(current - 1)];
            if (picture) hero_->sprite().picture = picture;
        }
    }
    if (finger_) {
        fingerAt_ = finger_->localPosition();
        fingerScale_ = finger_->localScale();
    }
    if (ripple_) rippleScale_ = ripple_->localScale();
    pose(0);
}

void HowToPlayDemo::collect(engine::SceneObject& o) {
    Faded f{&o, o.hasSprite() ? o.sprite().color.a : 0, o.hasText() ? o.text().color.a : 0};
    if (o.hasSprite() || o.hasText()) faded_.push_back(f);
    for (const auto& child : o.children()) collect(*child);
}

// A tap of the player's own starts the next leap at once: a tap is a leap.
void HowToPlayDemo::update() {
    time_ += engine().deltaTime();
    if (engine().pointerPressed()) time_ = (std::floor(time_ / period) + 1) * period;
    pose(time_);
}

// The picture at `t` seconds: the actors' places, then every alpha under the overlay's own.
void HowToPlayDemo::pose(float t) {
    const int leap = static_cast<int>(std::floor(t / period));
    const float in = t - static_cast<float>(leap) * period;
    float rippleAlpha = 0;
    if (hero_) {
        // Even leaps go from the left wall to the right one, odd leaps back.
        const float from = leap % 2 == 0 ? -wallX : wallX;
        const float p = smooth(phase(in, kLeapStart, kLeapEnd));
        engine::Vec3 at = heroAt_;
        at.x = from + (-2 * from) * p;
        at.y = heroAt_.y + kArc * engine::steadySin(kPi * p);
        hero_->setLocalPosition(at);
    }
    if (finger_) {
        const float down = in < kPressEnd ? phase(in, 0, kPressEnd) : 1 - phase(in, kPressEnd, kLiftEnd);
        engine::Vec3 at = fingerAt_;
        at.y -= 0.15f * down;
        finger_->setLocalPosition(at);
        finger_->setLocalScale(fingerScale_ * (1 - 0.08f * down));
    }
    if (ripple_) {
        const float p = phase(in, 0, kRippleEnd);
        ripple_->setLocalScale(rippleScale_ * (0.3f + 1.1f * p));
        rippleAlpha = p < 1 ? 1 - p : 0;
    }
    const float overlay = object().hasSprite() ? std::clamp(object().sprite().color.a, 0.0f, 1.0f) : 1;
    for (const Faded& f : faded_) {
        const float own = f.object == ripple_ ? rippleAlpha : 1;
        if (f.object->hasSprite()) f.object->sprite().color.a = f.spriteAlpha * own * overlay;
        if (f.object->hasText()) f.object->text().color.a = f.textAlpha * overlay;
    }
}

}  // namespace decorations
