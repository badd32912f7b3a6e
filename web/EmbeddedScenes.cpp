/*
 * Turns a flat list of file paths and texts into a scene library. The build list is read first,
 * since a scene it does not name is skipped. One pass then sorts the files into templates and
 * scenes by where they lie under the folder, and two more gather pictures and clips. The result
 * goes to one of two loaders: parsed documents normally, raw scene and template texts when a
 * checked hash is given. A bad file stops nothing: it adds to the shared problem list and the rest
 * goes on.
 */
#include "web/EmbeddedScenes.h"

#include <algorithm>

namespace web {

namespace {

using nlohmann::json;

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Parses without exceptions: bad text becomes a problem and an empty result. The path must lie
// under `dir`, as the name reported is what follows the slash: "scenes/menu.json" gives
// "menu.json".
std::optional<json> parse(const DataFile& f, std::string_view dir, std::vector<engine::Problem>& problems) {
    json doc = json::parse(f.text, nullptr, false);
    if (doc.is_discarded()) {
        problems.push_back({std::string(f.path.substr(dir.size() + 1)), "", "", "is not valid JSON"});
        return std::nullopt;
    }
    return doc;
}

// The documents of "pictures.json" and "pictures/*.json" (of `kind`), by file name from `dir`.
engine::SceneLibrary::Documents assetFiles(const std::vector<DataFile>& files, std::string_view dir,
                                           const std::string& kind, std::vector<engine::Problem>& problems) {
    engine::SceneLibrary::Documents out;
    const std::string single = std::string(dir) + "/" + kind + ".json";
    const std::string folder = std::string(dir) + "/" + kind + "/";
    for (const DataFile& f : files) {
        // The search for a slash starts after the folder's own, so "scenes/pictures/a.json" counts
        // but "scenes/pictures/old/a.json" does not.
        const bool mine = f.path == single || (f.path.rfind(folder, 0) == 0 && endsWith(f.path, ".json") &&
                                               f.path.find('/', folder.size()) == std::string_view::npos);
        if (!mine) continue;
        if (auto doc = parse(f, dir, problems))
            out.emplace_back(std::string(f.path.substr(dir.size() + 1)), std::move(*doc));
    }
    return out;
}

// Those documents in one map; a name given twice must mean the same.
json mergeAssets(const engine::SceneLibrary::Documents& docs, const std::string& kind,
                 std::vector<engine::Problem>& problems) {
    json merged = json::object();
    // Tells "no usable document" (null is returned) from "documents without entries" (an empty
    // object is returned).
    bool any = false;
    for (const auto& [file, doc] : docs) {
        if (!doc.is_object()) {
            problems.push_back({file, "", "", "is not a JSON object of " + kind});
            continue;
        }
        any = true;
        for (const auto& [name, value] : doc.items()) {
            // The first definition stays. An equal repeat passes silently; a different one is
            // reported and dropped, so the order of the documents decides which value is kept.
            auto it = merged.find(name);
            if (it == merged.end())
                merged.emplace(name, value);
            else if (*it != value)
                problems.push_back({file, "", name, "is defined again, differently, in another " + kind + " file"});
        }
    }
    return any ? merged : json();
}

}  // namespace

// The pointer leads into `files`, so it holds only while that vector lives unchanged.
const DataFile* findFile(const std::vector<DataFile>& files, std::string_view path) {
    auto it = std::find_if(files.begin(), files.end(), [&](const DataFile& f) { return f.path == path; });
    return it == files.end() ? nullptr : &*it;
}

std::unique_ptr<engine::SceneLibrary> libraryFromFiles(const std::vector<DataFile>& files, std::string_view dir,
                                                       const engine::Registry& registry,
                                                       std::vector<engine::Problem>& problems,
                                                       const std::uint64_t* checkedHash) {
    const std::string root = std::string(dir) + "/";
    std::vector<std::string> buildList;
    if (const DataFile* build = findFile(files, root + "build.json")) {
        if (auto doc = parse(*build, dir, problems)) {
            if (!doc->is_array()) problems.push_back({"build.json", "", "", "is not a list of scene names"});
            // The array test is repeated here because a JSON object has a size too, and indexing
            // it by number would throw.
            for (std::size_t i = 0; doc->is_array() && i < doc->size(); ++i) {
                if ((*doc)[i].is_string())
                    buildList.push_back((*doc)[i].get<std::string>());
                else
                    problems.push_back({"build.json", "", "[" + std::to_string(i) + "]", "is not a scene name"});
            }
        }
    } else {
        problems.push_back({"build.json", "", "", "is missing"});
    }

    std::vector<std::pair<std::string, json>> scenes, templates;
    engine::SceneLibrary::Texts sceneTexts, templateTexts;  // checked data: parsed when built
    const std::string templateDir = root + "templates/";
    for (const DataFile& f : files) {
        if (!endsWith(f.path, ".json")) continue;
        if (f.path.rfind(templateDir, 0) == 0 && f.path.find('/', templateDir.size()) == std::string_view::npos) {
            // The 5 is the length of ".json": "scenes/templates/Coin.json" has 26 characters, less
            // 17 for the folder and 5 leaves the 4 of "Coin".
            const std::string name(f.path.substr(templateDir.size(), f.path.size() - templateDir.size() - 5));
            if (checkedHash)
                templateTexts.emplace_back(name, f.text);
            else if (auto doc = parse(f, dir, problems))
                templates.emplace_back(name, std::move(*doc));
            continue;
        }
        // Only files directly in the folder can be scenes; those in subfolders of pictures and
        // clips are left to assetFiles.
        if (f.path.rfind(root, 0) != 0 || f.path.find('/', root.size()) != std::string_view::npos) continue;
        const std::string name(f.path.substr(root.size(), f.path.size() - root.size() - 5));
        // These names are taken by the folder's own lists, so they are no scenes even if the build
        // list names them.
        if (name == "build" || name == "pictures" || name == "clips") continue;
        // Skipped before parsing, so broken JSON in an unlisted scene is not reported.
        if (std::find(buildList.begin(), buildList.end(), name) == buildList.end()) continue;
        if (checkedHash)
            sceneTexts.emplace_back(name, f.text);
        else if (auto doc = parse(f, dir, problems))
            scenes.emplace_back(name, std::move(*doc));
    }
    // Makes the order of parsed templates independent of the order of `files`.
    std::sort(templates.begin(), templates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto pictures = assetFiles(files, dir, "pictures", problems), clips = assetFiles(files, dir, "clips", problems);
    // Checked data goes to the loader file by file, as the folder loader gives it.
    if (checkedHash)
        return engine::SceneLibrary::fromCheckedData(std::move(buildList), sceneTexts, std::move(templateTexts),
                                                     pictures, clips, registry, problems, *checkedHash);
    return engine::SceneLibrary::fromJson(buildList, scenes, templates, mergeAssets(pictures, "pictures", problems),
                                          mergeAssets(clips, "clips", problems), registry, problems);
}

}  // namespace web
