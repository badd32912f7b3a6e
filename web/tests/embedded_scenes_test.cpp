// The browser build's scene data, put together from file texts, is the library that the
// folder loader reads from scenes/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/data/SceneData.h"
#include "game/Game.h"
#include "web/EmbeddedScenes.h"

namespace {

namespace fs = std::filesystem;

// The two vectors run in parallel: readFolder() pushes one path and one text for each file, and
// files() pairs them by index, so anything that adds to one must add to the other.
struct Texts {
    std::vector<std::string> paths, texts;
    std::vector<web::DataFile> files() const {
        std::vector<web::DataFile> out;
        for (std::size_t i = 0; i < paths.size(); ++i) out.push_back({paths[i], texts[i]});
        return out;
    }
};

Texts readFolder(const fs::path& root, const std::string& dir) {
    Texts t;
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        // Binary mode keeps the bytes as they are on disk, with no newline translation on any
        // platform.
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        // The path is taken from the root, not from dir, so it keeps its "scenes/" prefix and has
        // forward slashes on every platform. That is the form libraryFromFiles() is given below
        // together with the folder name "scenes".
        t.paths.push_back(fs::relative(e.path(), root).generic_string());
        t.texts.push_back(s.str());
    }
    return t;
}

TEST(EmbeddedScenes, TheGamesDataGivesTheSameLibraryAsItsFolder) {
    engine::Registry registry;
    // The definition is needed just for its behaviours, so its paths stay empty. Both loaders then
    // share one registry.
    game::definition("", "").registerBehaviours(registry);
    const fs::path root = FLIPWALL_SOURCE_DIR;
    std::vector<engine::Problem> folderProblems, problems;
    auto folder = engine::SceneLibrary::load((root / "scenes").string(), registry, folderProblems);
    const Texts texts = readFolder(root, "scenes");
    auto embedded = web::libraryFromFiles(texts.files(), "scenes", registry, problems);
    for (const auto& p : problems) ADD_FAILURE() << p.text();
    // The folder's library is the yardstick, so the test stops here if it has problems of its own.
    ASSERT_TRUE(folderProblems.empty());

    // This must hold before the loop, which uses one index for both libraries.
    ASSERT_EQ(embedded->sceneCount(), folder->sceneCount());
    for (int i = 0; i < folder->sceneCount(); ++i) {
        EXPECT_EQ(embedded->nameOf(i), folder->nameOf(i));
        std::vector<engine::Problem> a, b;
        EXPECT_EQ(embedded->buildScene(i, a).size(), folder->buildScene(i, b).size()) << folder->nameOf(i);
    }
    EXPECT_EQ(embedded->templateNames(), folder->templateNames());
    // Takes the keys in the map's own order, so that pictures and clips, whose maps hold different
    // values, can both be compared as plain lists.
    const auto names = [](const auto& map) {
        std::vector<std::string> out;
        for (const auto& [k, v] : map) out.push_back(k);
        return out;
    };
    EXPECT_EQ(names(embedded->assets().pictures), names(folder->assets().pictures));
    EXPECT_EQ(names(embedded->assets().clips), names(folder->assets().clips));
    for (const auto& [name, clip] : folder->assets().clips)
        EXPECT_EQ(embedded->assets().clip(name)->synth, clip.synth) << name;
}

TEST(EmbeddedScenes, ProblemsNameTheirFile) {
    engine::Registry registry;
    // Two faults are planted: "dot" is defined in two picture files, and a template is not JSON.
    const std::vector<web::DataFile> files = {
        {"scenes/build.json", R"(["a"])"},
        {"scenes/a.json", R"({"objects": [{"name": "x", "sprite": {"picture": "dot"}}]})"},
        {"scenes/pictures.json", R"({"dot": {"shapes": [{"type": "circle"}]}})"},
        {"scenes/pictures/more.json", R"({"dot": {"shapes": [{"type": "rect"}]}})"},
        {"scenes/templates/T.json", "{not json"},
    };
    std::vector<engine::Problem> problems;
    auto lib = web::libraryFromFiles(files, "scenes", registry, problems);
    // Problems do not cost the caller the library: the one scene that build.json lists is still
    // there.
    ASSERT_EQ(lib->sceneCount(), 1);
    std::string all;
    for (const auto& p : problems) all += p.text() + "\n";
    EXPECT_NE(all.find("pictures/more.json: dot: is defined again"), std::string::npos) << all;
    EXPECT_NE(all.find("templates/T.json: is not valid JSON"), std::string::npos) << all;
}

}  // namespace
