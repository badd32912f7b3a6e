// Fuzz target: any bytes as a template file of the game (templates/Fuzzed.json), next to a
// stand-in for every real template and the game's pictures and clips; a load without problems
// is used the way the game uses it (its scene checks, the scene dump and the spawn copy).
#include <cstddef>
#include <cstdint>

#include "FuzzedGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::GameData& game = fuzzing::gameData();
    auto doc = fuzzing::parseLikeTheLoader(data, size);
    if (!doc) return 0;
    // The fuzzed template takes the place of the real one its root is named after, so that
    // the game's checks of that template look at it.
    std::string name = "Fuzzed";
    if (doc->is_object()) {
        auto it = doc->find("name");
        if (it != doc->end() && it->is_string() &&
            std::find(game.templateNames.begin(), game.templateNames.end(), it->get<std::string>()) !=
                game.templateNames.end()) {
            name = it->get<std::string>();
        }
    }
    auto templates = game.templateStubs(name);
    templates.emplace_back(name, std::move(*doc));
    std::vector<std::pair<std::string, nlohmann::json>> scenes;
    for (const auto& scene : game.buildList)
        scenes.emplace_back(scene, nlohmann::json{{"objects", nlohmann::json::array()}});
    fuzzing::useLikeTheGame(std::move(scenes), std::move(templates));
    return 0;
}
