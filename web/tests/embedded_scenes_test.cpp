// The browser build's scene data, put together from file texts, is the library that the
// folder loader reads from scenes/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/data/SceneData.h"
#include "game/Game.h"
#include "web/EmbeddedScenes.h"

namespace {

namespace fs = std::filesystem;

// The two vectors run in parallel: texts[i] is the content of the file at paths[i]. files() counts
// by paths alone, so whoever fills one must fill the other in the same step.
struct Texts {
    std::vector<std::string> paths, texts;
    std::vector<web::DataFile> files() const {
        std::vector<web::DataFile> out;
        for (std::size_t i = 0; i < paths.size(); ++i) out.push_back({paths[i], texts[i]});
        return out;
    }
};

// Collects the .json files under root/dir with paths relative to root, not to dir, so
// root/scenes/templates/T.json becomes "scenes/templates/T.json". That keeps the "scenes" prefix
// which the tests also pass to libraryFromFiles. Directory iteration promises no order, so the
// files arrive in none in particular.
Texts readFolder(const fs::path& root, const std::string& dir) {
    Texts t;
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        // Binary mode keeps the bytes as they are on disk, without newline translation; the hashes
        // compared further down depend on the same text.
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        // The generic form has forward slashes on every platform.
        t.paths.push_back(fs::relative(e.path(), root).generic_string());
        t.texts.push_back(s.str());
    }
    return t;
}

TEST(EmbeddedScenes, TheGamesDataGivesTheSameLibraryAsItsFolder) {
    engine::Registry registry;
    // The definition serves only to fill the registry. Both loaders get that same registry, so a
    // difference between the libraries comes from how they read the data.
    game::definition("", "").registerBehaviours(registry);
    const fs::path root = FLIPWALL_SOURCE_DIR;
    std::vector<engine::Problem> folderProblems, problems;
    auto folder = engine::SceneLibrary::load((root / "scenes").string(), registry, folderProblems);
    const Texts texts = readFolder(root, "scenes");
    auto embedded = web::libraryFromFiles(texts.files(), "scenes", registry, problems);
    for (const auto& p : problems) ADD_FAILURE() << p.text();
    ASSERT_TRUE(folderProblems.empty());

    // This must stop the test: the loop indexes the embedded library by the folder's scene count.
    ASSERT_EQ(embedded->sceneCount(), folder->sceneCount());
    for (int i = 0; i < folder->sceneCount(); ++i) {
        EXPECT_EQ(embedded->nameOf(i), folder->nameOf(i));
        std::vector<engine::Problem> a, b;
        // Only the number of root objects is compared here; the next test compares whole trees.
        EXPECT_EQ(embedded->buildScene(i, a).size(), folder->buildScene(i, b).size()) << folder->nameOf(i);
    }
    EXPECT_EQ(embedded->templateNames(), folder->templateNames());
    // Gathers the keys in the map's own order, so the comparisons below cover both the names and
    // their order.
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

// An object tree as text: names, behaviours and children, in order.
std::string outline(const engine::SceneObject& o) {
    // Behaviours enter as a count, not by name: an object A with two behaviours and one bare child
    // B gives "A(2){B(0){}}". The braces keep a child apart from a sibling.
    std::string out = o.name() + "(" + std::to_string(o.behaviours().size()) + "){";
    for (const auto& c : o.children()) out += outline(*c);
    return out + "}";
}

// Joins the roots in order; the result is empty only when there are no roots.
std::string outline(const std::vector<std::shared_ptr<engine::SceneObject>>& roots) {
    std::string out;
    for (const auto& r : roots) out += outline(*r);
    return out;
}

// The page's data as checked when the page was built: its scenes, built when first asked for
// (each twice: the second build must not depend on the first), and its templates are the
// folder's, and its hash is the one the check gave; the data left unchecked hashes to the same.
TEST(EmbeddedScenes, CheckedDataBuildsTheFoldersScenesWhenAskedFor) {
    engine::Registry registry;
    game::definition("", "").registerBehaviours(registry);
    const fs::path root = FLIPWALL_SOURCE_DIR;
    std::vector<engine::Problem> folderProblems, problems, uncheckedProblems;
    auto folder = engine::SceneLibrary::load((root / "scenes").string(), registry, folderProblems);
    ASSERT_TRUE(folderProblems.empty());
    const Texts texts = readFolder(root, "scenes");
    const std::uint64_t hash = folder->dataHash();
    // Passing the hash marks the data as already checked, which puts off parsing until a scene or
    // template is asked for. The call below leaves it out and so takes the path that checks while
    // loading.
    auto checked = web::libraryFromFiles(texts.files(), "scenes", registry, problems, &hash);
    auto unchecked = web::libraryFromFiles(texts.files(), "scenes", registry, uncheckedProblems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(checked->dataHash(), hash);
    EXPECT_EQ(unchecked->dataHash(), hash);
    ASSERT_EQ(checked->sceneCount(), folder->sceneCount());
    for (int i = 0; i < folder->sceneCount(); ++i) {
        std::vector<engine::Problem> a, b, c;
        const std::string expected = outline(folder->buildScene(i, a));
        // Without this, two scenes that both came out empty would count as equal.
        EXPECT_FALSE(expected.empty()) << folder->nameOf(i);
        EXPECT_EQ(outline(checked->buildScene(i, b)), expected) << folder->nameOf(i);
        EXPECT_EQ(outline(checked->buildScene(i, c)), expected) << folder->nameOf(i) << ", built again";
        EXPECT_TRUE(b.empty() && c.empty()) << folder->nameOf(i);
    }
    // Its templates, built when first looked up (in any order, whichever names which), are the
    // folder's too.
    std::vector<std::string> names = folder->templateNames(), checkedNames = checked->templateNames();
    // Sorted on both sides, since only the set of names has to agree here.
    std::sort(names.begin(), names.end());
    std::sort(checkedNames.begin(), checkedNames.end());
    EXPECT_EQ(checkedNames, names);
    // Walks the sorted names backwards, so templates are looked up in a different order from the
    // one they are listed in.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const engine::Template t = checked->templ(*name);
        ASSERT_TRUE(t) << *name;
        EXPECT_EQ(outline(*t), outline(*folder->templ(*name))) << *name;
    }
    EXPECT_FALSE(checked->templ("NoSuchTemplate"));
}

// Checked data whose scene or template text is broken after all: it is not built, and the
// problem names its file when it is asked for (a scene's every time; a template's once, with
// the next scene built).
TEST(EmbeddedScenes, ABrokenFileOfCheckedDataIsAProblemWhenBuilt) {
    engine::Registry registry;
    const std::vector<web::DataFile> files = {
        {"scenes/build.json", R"(["a", "b"])"},
        {"scenes/a.json", R"({"objects": [{"name": "x"}]})"},
        {"scenes/b.json", R"({"objects": [)"},
        {"scenes/templates/T.json", R"({"name": )"},
    };
    // Any value does: the test never compares it, and its presence alone selects the checked path.
    const std::uint64_t hash = 7;
    std::vector<engine::Problem> problems;
    auto lib = web::libraryFromFiles(files, "scenes", registry, problems, &hash);
    EXPECT_TRUE(problems.empty()) << "nothing is parsed before it is built";
    // Scene numbers follow build.json, so 0 is "a" and 1 is the broken "b". Building "a" reports
    // nothing about T.json, which it does not use.
    EXPECT_EQ(lib->buildScene(0, problems).size(), 1u);
    EXPECT_TRUE(problems.empty());
    // The first round meets the broken text itself; the second gets a different message, that the
    // scene has no usable file. Clearing the list each time keeps the rounds apart.
    for (int round = 0; round < 2; ++round) {
        problems.clear();
        EXPECT_TRUE(lib->buildScene(1, problems).empty());
        std::string all;
        for (const auto& p : problems) all += p.text() + "\n";
        EXPECT_NE(all.find(round == 0 ? "b.json: is not valid JSON" : "scene 'b' has no usable file"),
                  std::string::npos)
            << all;
    }
    // The name can only come from the file's path, as the text does not parse.
    EXPECT_EQ(lib->templateNames(), std::vector<std::string>{"T"});
    // templ() takes no problem list, so its failure waits for the next buildScene(), which reports
    // it even though scene "a" builds properly.
    EXPECT_FALSE(lib->templ("T"));
    problems.clear();
    EXPECT_EQ(lib->buildScene(0, problems).size(), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].text(), "templates/T.json: is not valid JSON");
}

// No hash is passed, so the files are parsed while loading and their problems are there without
// any scene being built.
TEST(EmbeddedScenes, ProblemsNameTheirFile) {
    engine::Registry registry;
    const std::vector<web::DataFile> files = {
        {"scenes/build.json", R"(["a"])"},
        {"scenes/a.json", R"({"objects": [{"name": "x", "sprite": {"picture": "dot"}}]})"},
        {"scenes/pictures.json", R"({"dot": {"shapes": [{"type": "circle"}]}})"},
        {"scenes/pictures/more.json", R"({"dot": {"shapes": [{"type": "rect"}]}})"},
        {"scenes/templates/T.json", "{not json"},
    };
    std::vector<engine::Problem> problems;
    auto lib = web::libraryFromFiles(files, "scenes", registry, problems);
    // Neither the second "dot" nor the broken template costs the library its scene.
    ASSERT_EQ(lib->sceneCount(), 1);
    // Joined into one text so that the checks do not depend on the order of the problems.
    std::string all;
    for (const auto& p : problems) all += p.text() + "\n";
    EXPECT_NE(all.find("pictures/more.json: dot: is defined again"), std::string::npos) << all;
    EXPECT_NE(all.find("templates/T.json: is not valid JSON"), std::string::npos) << all;
}

}  // namespace
