#pragma once
// What the scene fuzz targets load fuzzed files as: the shipped game's definition (its classes,
// its scene checks) over a host whose scene data is the fuzzed documents, beside the game's
// pictures, clips, build list and template names read once from scenes/. A library without
// problems is used the way the game uses it (useLikeTheGame).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data/SceneData.h"
#include "engine/runner/NativeHost.h"
#include "engine/runner/Session.h"
#include "game/Game.h"

namespace fuzzing {

inline const std::string kScenesDir = std::string(FLIPWALL_SOURCE_DIR) + "/scenes";

inline nlohmann::json readJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return nlohmann::json::parse(bytes.str());
}

// The shipped game's data beside the fuzzed files.
struct GameData {
    std::vector<std::string> buildList;
    std::vector<std::string> templateNames;
    nlohmann::json pictures = nlohmann::json::object();  // every picture file merged into one
    nlohmann::json clips = nlohmann::json::object();

    // A template of each real name that holds nothing: references to them resolve, and
    // building them costs next to nothing.
    std::vector<std::pair<std::string, nlohmann::json>> templateStubs(const std::string& except = {}) const {
        std::vector<std::pair<std::string, nlohmann::json>> stubs;
        for (const auto& name : templateNames) {
            if (name != except) stubs.emplace_back(name, nlohmann::json{{"name", name}});
        }
        return stubs;
    }
};

inline void mergeAssets(const std::filesystem::path& dir, const std::string& kind, nlohmann::json& into) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files{dir / (kind + ".json")};
    if (fs::is_directory(dir / kind)) {
        for (const auto& f : fs::directory_iterator(dir / kind)) {
            if (f.path().extension() == ".json") files.push_back(f.path());
        }
    }
    std::sort(files.begin() + 1, files.end());
    for (const auto& f : files) {
        if (!fs::exists(f)) continue;
        const nlohmann::json assets = readJsonFile(f);
        for (const auto& [name, definition] : assets.items()) into[name] = definition;
    }
}

inline const GameData& gameData() {
    static const GameData data = [] {
        namespace fs = std::filesystem;
        GameData d;
        d.buildList = readJsonFile(fs::path(kScenesDir) / "build.json").get<std::vector<std::string>>();
        for (const auto& f : fs::directory_iterator(fs::path(kScenesDir) / "templates")) {
            if (f.path().extension() == ".json") d.templateNames.push_back(f.path().stem().string());
        }
        std::sort(d.templateNames.begin(), d.templateNames.end());
        mergeAssets(kScenesDir, "pictures", d.pictures);
        mergeAssets(kScenesDir, "clips", d.clips);
        return d;
    }();
    return data;
}

// The document of a scene or template file as the loader parses it; nothing when the loader
// would refuse the bytes as JSON.
inline std::optional<nlohmann::json> parseLikeTheLoader(const std::uint8_t* data, std::size_t size) {
    try {
        return nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The game's host with the fuzzed documents as its scene data, beside the shipped pictures,
// clips and build list.
class FuzzedHost final : public engine::NativeHost {
public:
    using Documents = std::vector<std::pair<std::string, nlohmann::json>>;
    FuzzedHost(Documents scenes, Documents templates) : scenes_(std::move(scenes)), templates_(std::move(templates)) {}
    std::unique_ptr<engine::SceneLibrary> loadScenes(const std::string&, const engine::Registry& registry,
                                                     std::vector<engine::Problem>& problems) override {
        const GameData& data = gameData();
        return engine::SceneLibrary::fromJson(data.buildList, scenes_, templates_, data.pictures, data.clips, registry,
                                              problems);
    }

private:
    Documents scenes_, templates_;
};

// What the runner and --check-scenes do with the fuzzed documents: the game's library of them
// (its classes from the definition); without problems, the game's own checks run, every scene
// builds again without a problem, and the scene dump and the spawn copy read every field of
// every behaviour.
inline void useLikeTheGame(FuzzedHost::Documents scenes, FuzzedHost::Documents templates) {
    static const engine::GameDefinition shipped = game::definition(kScenesDir, "");
    FuzzedHost host(std::move(scenes), std::move(templates));
    std::vector<engine::Problem> problems;
    const engine::GameParts parts = engine::loadGameParts(shipped, host, shipped.scenesDir, problems);
    if (!problems.empty()) return;
    const engine::SceneLibrary& library = *parts.library;
    std::vector<engine::Problem> checks;
    shipped.checkScenes(library, checks);

    std::vector<std::shared_ptr<engine::SceneObject>> built;  // kept alive while walked
    std::vector<engine::SceneObject*> pending;
    for (int i = 0; i < library.sceneCount(); ++i) {
        std::vector<engine::Problem> buildProblems;
        auto roots = library.buildScene(i, buildProblems);
        // The loader has reported everything once already: a problem only a build finds would
        // let the game start on data that --check-scenes passed.
        if (!buildProblems.empty()) {
            std::fprintf(stderr, "a build found a problem the load did not: %s\n", buildProblems[0].text().c_str());
            std::abort();
        }
        for (const auto& r : roots) pending.push_back(r.get());
        built.insert(built.end(), roots.begin(), roots.end());
    }
    for (const auto& name : library.templateNames()) {
        if (engine::Template t = library.templ(name)) pending.push_back(t.get());
    }
    while (!pending.empty()) {
        engine::SceneObject* o = pending.back();
        pending.pop_back();
        for (const auto& c : o->children()) pending.push_back(c.get());
        for (const auto& b : o->behaviours()) {
            auto copy = b->classInfo().create();
            nlohmann::json fields = nlohmann::json::object();
            for (const engine::FieldInfo& f : b->classInfo().fields) {
                fields[f.name] = engine::fieldToJson(*b, f);
                engine::copyField(*b, *copy, f, [](const engine::Ref& r) { return r; });
            }
            (void)fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
}

}  // namespace fuzzing
