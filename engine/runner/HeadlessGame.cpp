/*
 * Builds a playable Session from a game definition and a few optional presets, then steps it by a
 * fixed delta. Bad scene data or an unknown scene name ends construction with an exception before
 * a store or a session is made.
 */
#include "engine/runner/HeadlessGame.h"

#include <stdexcept>

#include "engine/runner/NativeHost.h"

namespace engine {

HeadlessGame::HeadlessGame(const GameDefinition& game, Platform& platform, Setup setup) {
    NativeHost native;
    Host& host = setup.host ? *setup.host : native;
    std::vector<Problem> problems;
    GameParts parts = loadGameParts(game, host, game.scenesDir, problems);
    if (!problems.empty()) throw std::runtime_error("the scene data has problems: " + problems.front().text());
    if (setup.scene && parts.library->indexOf(*setup.scene) < 0)
        throw std::runtime_error("no scene named '" + *setup.scene + "'");
    std::unique_ptr<Store> store = setup.store ? std::move(setup.store) : makeMemoryStore();
    {
        // The presets go in before the Session is built, so what the game reads at start-up
        // already sees them.
        StoreTransaction given(*store);
        for (const auto& [key, value] : setup.ints) store->setInt(key, value);
    }
    session_ = std::make_unique<Session>(game, host, platform, std::move(parts.registry), std::move(parts.library),
                                         std::move(store),
                                         Session::Options{setup.seed, setup.scene, nullptr, std::move(setup.share)});
}

void HeadlessGame::frames(int n, double delta) {
    for (int i = 0; i < n; ++i) frame(delta);
}

}  // namespace engine
