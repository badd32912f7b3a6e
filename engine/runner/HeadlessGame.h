#pragma once
// A game played headless without a runner, assembled the way the runner's start-up assembles
// it (loadGameParts, then a Session: the game's services, gravity, configuration hook and
// start-up scene): what tests, benchmarks and fuzz targets play. Its scene data is read by the
// host (the native one, from the definition's scene folder, unless another is given); its
// platform is the caller's; its store a memory store unless another is given.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/runner/Host.h"
#include "engine/runner/Session.h"

namespace engine {

class HeadlessGame {
public:
    struct Setup {
        std::uint32_t seed = 1;
        std::optional<std::string> scene;                        // the first load opens it (--scene)
        std::vector<std::pair<std::string, std::int32_t>> ints;  // in the store before the start (--set)
        std::unique_ptr<Store> store;                            // null: a memory store
        Host* host = nullptr;                                    // null: the native host
        std::function<void(const std::string&)> share;           // a watched replay's code shared
    };
    // Throws std::runtime_error naming the first problem of the scene data, or a --scene that
    // names no scene. `platform` outlives the game.
    HeadlessGame(const GameDefinition& game, Platform& platform, Setup setup);
    HeadlessGame(const GameDefinition& game, Platform& platform) : HeadlessGame(game, platform, Setup{}) {}

    Session& session() { return *session_; }
    Engine& engine() { return session_->engine(); }
    Store& store() { return session_->store(); }
    // One frame of `delta` seconds as the headless runner runs it (Session::advance), and `n`
    // of them.
    void frame(double delta = 1.0 / 60.0) { session_->advance(delta, false); }
    void frames(int n, double delta = 1.0 / 60.0);

private:
    std::unique_ptr<Session> session_;
};

}  // namespace engine
