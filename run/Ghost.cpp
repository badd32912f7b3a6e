#include "run/Ghost.h"

#include "engine/core/Engine.h"
#include "engine/replay/Replays.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "run/Gener.h"

namespace run {

namespace {

// The ghost catches up with the level this run starts on by playing at most this many of its
// frames at the start (about an hour and a half of play).
constexpr int kMostFramesToCatchUp = 300000;

bool racesAGhost(int mode) {
    return mode == modes::easy || mode == modes::medium || mode == modes::hard || mode == modes::timer;
}

int levelOf(engine::Engine& e) { return e.find(objects::GENERATION)->get<Gener>().level; }

}  // namespace

void Ghost::describe(engine::ClassBuilder<Ghost>&) {}

void Ghost::start() {
    engine::Engine& e = engine();
    object().sprite().color.a = 0;
    engine::Replays* replays = e.replays();
    const int mode = e.store().getInt(keys::lvl_type);
    const engine::Replay* best =
        replays && !e.replaying() && replays->ghosts() && racesAGhost(mode) ? replays->best(mode) : nullptr;
    if (!best) return vanish();
    run_ = replays->ghost(*best);
    // From the level this run starts on: the ghost plays on until it is there.
    const int level = levelOf(e);
    for (int played = 0; played < kMostFramesToCatchUp && levelOf(run_->engine()) < level; played += 600) {
        if (!run_->playTo(run_->seconds() + 10)) return vanish();
    }
    if (levelOf(run_->engine()) != level) return vanish();
    liveFrom_ = e.gameTime();
    ghostFrom_ = run_->seconds();
    ghostY0_ = run_->engine().find(objects::hero)->position().y;
    liveY0_ = object().position().y;
    update();
}

void Ghost::update() {
    if (!run_) return;
    run_->playTo(ghostFrom_ + (engine().gameTime() - liveFrom_));
    const engine::Ref hero = run_->engine().find(objects::hero);
    if (!hero || run_->ended()) return vanish();
    const engine::Vec3 at = hero->position();
    object().setPosition({at.x, at.y - ghostY0_ + liveY0_, object().position().z});
    object().setLocalScale(hero->localScale());
    object().sprite().picture = hero->sprite().picture;
    object().sprite().color.a = kAlpha;
}

void Ghost::vanish() {
    object().sprite().color.a = 0;
    run_.reset();
    remove();
}

}  // namespace run
