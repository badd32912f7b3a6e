// Fuzz target: any bytes as a scene file of the game. The bytes stand for every scene of the
// build list at once, loaded with the game's behaviour classes, pictures, clips and template
// names; a load without problems is used the way the game uses it (its scene checks, a build
// of every scene, the scene dump and the spawn copy of every field).
#include <cstddef>
#include <cstdint>

#include "FuzzedGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::GameData& game = fuzzing::gameData();
    std::vector<std::pair<std::string, nlohmann::json>> scenes;
    for (const auto& name : game.buildList) {
        // Parsed once per scene rather than copied: a copy of a document nested too deeply
        // would overflow the stack here, before the loader could refuse it.
        auto doc = fuzzing::parseLikeTheLoader(data, size);
        if (!doc) return 0;
        scenes.emplace_back(name, std::move(*doc));
    }
    fuzzing::useLikeTheGame(std::move(scenes), game.templateStubs());
    return 0;
}
