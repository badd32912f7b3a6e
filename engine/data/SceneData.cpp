// Scene data: the folder of JSON files the game is made of, read and checked at start-up.
//
// build.json                 ["boot", "menu", "level"]
//     The scenes in load order: entry i is scene index i, its objects are in <name>.json.
//     A name may be listed once only.
// <scene>.json               {"objects": [object, ...]}
// templates/<T>.json         one object, the root of template T (the trees that spawning
//                            copies). Templates may name other templates, themselves too.
// pictures.json              {"square": {"shapes": [shape, ...]}, ...}
// pictures/<any>.json        more pictures in the same form, so each part of the game can
//                            keep its own; the same for clips.json and clips/<any>.json. A
//                            name may be given again only with the same definition.
//     shape: {"type": "rect"|"roundrect"|"circle"|"polygon", "x": f, "y": f, "w": f, "h": f,
//             "radius": f, "angle": degrees, "points": [x0, y0, x1, y1, ...], "color": colour}
//         A roundrect's radius is its corners' radius as a fraction of its drawn shorter
//         side, 0 to 0.5.
// clips.json                 {"click": {"length": seconds above 0, "synth": any JSON}, ...}
//     The synth recipe is kept as JSON text for the audio backend.
//
// An object:
//   {"name": "Player",                  required, unique among its siblings for paths to work
//    "tag": "Player", "active": true,
//    "debug": true,                       a debug entry (scene files only): read and checked,
//                                         but left out of the scene unless the runner places
//                                         debug entries (references to it are empty then)
//    "position": [x, y] or [x, y, z],     local
//    "rotation": [x, y, z] or z,          local Euler degrees
//    "scale": [x, y] or [x, y, z],        a missing z scale is 1
//    "sprite": {"picture": name|null, "color": colour, "order": int, "size": [w, h]},
//    "text": {"text": str, "size": f, "color": colour, "anchor": "left"|"center"|"right", "order": int},
//    "trail": {"texture": picture name|null, "time": f, "width": f, "color": colour, "order": int},
//    "audio": {"clip": name|null, "loop": bool, "volume": f, "play_on_start": bool},
//    "camera": {"size": orthographic half height, "background": colour, "main": bool,
//               "band_order": the highest draw order of the scenery that repeats into the bands},
//    "body": {"type": "static"|"kinematic"|"dynamic", "fixed_rotation": bool, "bullet": bool,
//             "gravity_scale": f, "linear_damping": f},
//    "colliders": [{"shape": "box"|"circle"|"polygon"|"chain", "size": [w, h], "radius": r,
//                   "offset": [x, y], "angle": degrees, "points": [[x, y], ...], "loop": bool,
//                   "friction": f, "restitution": f, "density": f, "sensor": bool}],
//        (colliders without a "body" get a default static one; a box needs a positive size,
//         a circle a radius above 0, a polygon 3 to 8 points, a chain 2 points, 3 if closed)
//    "behaviours": [{"class": registered class name, "fields": {field name: value}}],
//    "children": [object, ...]}
//
// Colour: [r, g, b] (alpha 1) or [r, g, b, a]; kept as written, values above 1 included.
// Behaviour field values, by the field's kind (a list field takes a JSON list of them):
//   Int: integer within int32 | Float: number | Bool | Text: string | Color: colour
//   Vec3: [x, y] or [x, y, z] | Picture, Clip, Template: name or null
//   Object: null, {"template": name}, or a path "a/b/c" of object names from the file's top
//           level to an object of the same file (in a template the path starts with the
//           template root's own name).
// Only public fields can be set; a field not given keeps the class's initial value.
//
// Every mistake is reported as a Problem naming the file, the object path and the field, and
// loading goes on: one run lists every problem of every file. No input makes the loader throw.
#include "engine/data/SceneData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/Format.h"
#include "engine/data/detail/SceneBuilder.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

const char* const kBuildFile = "build.json";

std::string sceneFileName(const std::string& scene) { return scene + ".json"; }
std::string templateFileName(const std::string& name) { return "templates/" + name + ".json"; }

// The most a scene, template, picture or clip file may hold; the largest of the game's own is
// under 100 KB. A bigger one is refused before it is read.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;

// The file's bytes, or nothing (and a problem naming `file`) when it is not a regular file,
// cannot be read or is larger than kMaxFileBytes.
std::optional<std::string> readBytes(const fs::path& path, const std::string& file, std::vector<Problem>& problems) {
    const std::string tooLarge = "larger than 4 MB; refused";
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > kMaxFileBytes && !ec) {
        problems.push_back({file, "", "", tooLarge});
        return std::nullopt;
    }
    std::FILE* in = fs::is_regular_file(path, ec) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!in) {
        problems.push_back({file, "", "", "cannot read the file"});
        return std::nullopt;
    }
    std::string bytes;
    char chunk[65536];
    // Up to one byte past the limit: a file that grew since its size was read is refused too.
    std::size_t got = 0;
    while (bytes.size() <= kMaxFileBytes && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.append(chunk, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        problems.push_back({file, "", "", "cannot read the file"});
        return std::nullopt;
    }
    if (bytes.size() > kMaxFileBytes) {
        problems.push_back({file, "", "", tooLarge});
        return std::nullopt;
    }
    return bytes;
}

// "[json.exception.parse_error.101] parse error at line 2, column 5: ..." without the tag.
std::string withoutExceptionTag(std::string what) {
    if (!what.empty() && what.front() == '[') {
        const auto end = what.find("] ");
        if (end != std::string::npos) what.erase(0, end + 2);
    }
    return what;
}

// Documents nested too deeply are refused here, before anything walks them.
bool acceptDepth(const json& doc, const std::string& file, std::vector<Problem>& problems) {
    if (!nestedDeeperThan(doc, kMaxJsonDepth)) return true;
    problems.push_back({file, "", "", "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"});
    return false;
}

std::optional<json> parseDocument(const std::string& bytes, const std::string& file, std::vector<Problem>& problems) {
    json doc;
    try {
        doc = json::parse(bytes);
    } catch (const json::exception& e) {
        problems.push_back({file, "", "", "invalid JSON: " + withoutExceptionTag(e.what())});
        return std::nullopt;
    } catch (const std::exception& e) {
        problems.push_back({file, "", "", std::string("cannot parse: ") + e.what()});
        return std::nullopt;
    }
    if (!acceptDepth(doc, file, problems)) return std::nullopt;
    return doc;
}

// Reads and parses <dir>/<file>. A missing file is a problem only when it is required.
std::optional<json> readDocument(const fs::path& dir, const std::string& file, bool required,
                                 std::vector<Problem>& problems) {
    const fs::path path = dir / file;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (required) problems.push_back({file, "", "", "missing file"});
        return std::nullopt;
    }
    auto bytes = readBytes(path, file, problems);
    if (!bytes) return std::nullopt;
    return parseDocument(*bytes, file, problems);
}

// Scene names become file names: a name that could leave the folder is refused.
bool usableSceneName(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

std::vector<std::string> readBuildList(const json& doc, std::vector<Problem>& problems) {
    JsonChecker c(kBuildFile, problems);
    if (!doc.is_array()) {
        c.wrongType(doc, "list of scene names", {});
        return {};
    }
    // A bad entry keeps its place (as an empty name) so the later indices stay right.
    std::vector<std::string> names(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) c.readText(doc[i], names[i], Where{}.index(i));
    return names;
}

// The documents of <dir>/<folder>/*.json by file name stem, in name order.
std::vector<std::pair<std::string, json>> readFolder(const fs::path& dir, const std::string& folder,
                                                     std::vector<Problem>& problems) {
    std::error_code ec;
    fs::directory_iterator it(dir / folder, ec);
    if (ec) return {};  // no such folder: nothing in it
    std::vector<fs::path> files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code fileEc;
        if (it->path().extension() == ".json" && it->is_regular_file(fileEc)) files.push_back(it->path());
        if (ec) break;
    }
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, json>> templates;
    for (const fs::path& path : files) {
        const std::string name = path.stem().string();
        const std::string file = folder + "/" + name + ".json";
        auto bytes = readBytes(path, file, problems);
        if (!bytes) continue;
        if (auto doc = parseDocument(*bytes, file, problems)) templates.emplace_back(name, std::move(*doc));
    }
    return templates;
}

// <kind>.json, then every <kind>/*.json, each with its file name.
std::vector<std::pair<std::string, json>> readAssetFiles(const fs::path& dir, const std::string& kind,
                                                         std::vector<Problem>& problems) {
    std::vector<std::pair<std::string, json>> files;
    const std::string single = kind + ".json";
    if (auto doc = readDocument(dir, single, false, problems)) files.emplace_back(single, std::move(*doc));
    for (auto& [name, doc] : readFolder(dir, kind, problems))
        files.emplace_back(kind + "/" + name + ".json", std::move(doc));
    return files;
}

bool readPictureShape(JsonChecker& c, const json& j, PictureShape& s, const Where& w) {
    if (!j.is_object()) {
        c.wrongType(j, "object", w);
        return false;
    }
    using K = PictureShape::Kind;
    bool usable = true;
    auto number = [&](float& target) { return [&](const json& v, const Where& kw) { c.readFloat(v, target, kw); }; };
    c.readKeys(
        j, w,
        {{"type",
          [&](const json& v, const Where& kw) {
              usable =
                  c.readEnum(
                      v, s.kind,
                      {{"rect", K::Rect}, {"roundrect", K::RoundRect}, {"circle", K::Circle}, {"polygon", K::Polygon}},
                      kw) &&
                  usable;
          }},
         {"x", number(s.x)},
         {"y", number(s.y)},
         {"w", number(s.w)},
         {"h", number(s.h)},
         {"radius", number(s.radius)},
         {"angle", number(s.angle)},
         {"points", [&](const json& v, const Where& kw) { usable = c.readFloatList(v, s.points, kw) && usable; }},
         {"color", [&](const json& v, const Where& kw) { c.readColor(v, s.color, kw); }}});
    if (usable && s.kind == K::Polygon && (s.points.size() < 6 || s.points.size() % 2 != 0)) {
        c.report(w.at("points"), "a polygon needs at least 3 points given as x0, y0, x1, y1, ...");
        return false;
    }
    if (usable && s.kind == K::RoundRect && !(s.radius >= 0 && s.radius <= 0.5f)) {
        c.report(w.at("radius"), "a roundrect's radius is a fraction of its shorter side, from 0 to 0.5");
        return false;
    }
    return usable;
}

}  // namespace

// Fills a library from documents already read; shared by load() and fromJson().
class SceneLibraryLoader {
public:
    SceneLibraryLoader(SceneLibrary& lib, std::vector<Problem>& problems) : lib_(lib), problems_(problems) {}

    // `sceneDocs[i]` is the document of build list entry i, or nothing when it has no file.
    // `pictures` and `clips` are the asset documents by file name.
    // `checkedHash`: the data was checked as the build was made (fromCheckedData), with this
    // hash; its scenes are not built here and their texts wait in the library.
    void fill(std::vector<std::string> buildList, std::vector<std::optional<json>> sceneDocs,
              const std::vector<std::pair<std::string, json>>& templates,
              const std::vector<std::pair<std::string, json>>& pictures,
              const std::vector<std::pair<std::string, json>>& clips, const std::uint64_t* checkedHash = nullptr) {
        for (const auto& [file, doc] : pictures) loadPictures(file, doc);
        for (const auto& [file, doc] : clips) loadClips(file, doc);
        checkDuplicateScenes(buildList);
        buildTemplates(templates);
        for (std::size_t i = 0; i < buildList.size(); ++i) {
            json doc = sceneDocs[i] ? std::move(*sceneDocs[i]) : json(json::value_t::discarded);
            lib_.scenes_.emplace_back(buildList[i], std::move(doc));
        }
        lib_.buildList_ = std::move(buildList);
        if (checkedHash) {
            lib_.dataHash_ = *checkedHash;
            return;
        }
        lib_.dataHash_ = hashOf(templates);
        checkScenes();
    }

    // A problem of build list entry `index`.
    void reportBuildEntry(std::size_t index, const std::string& name, std::string why) {
        problems_.push_back({kBuildFile, "", Where{}.index(index).field(), "scene '" + name + "' " + std::move(why)});
    }

private:
    void checkDuplicateScenes(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (std::size_t k = 0; k < i; ++k) {
                if (names[k] == names[i] && !names[i].empty()) {
                    reportBuildEntry(i, names[i], "is listed twice (first at [" + std::to_string(k) + "])");
                    break;
                }
            }
        }
    }

    // True when `name` is new; a repeat is fine only with the same definition.
    bool firstDefinition(std::map<std::string, std::pair<std::string, json>>& seen, const std::string& kind,
                         const std::string& file, const std::string& name, const json& definition) {
        auto [it, added] = seen.try_emplace(name, file, definition);
        if (!added && it->second.second != definition) {
            problems_.push_back(
                {file, name, "", kind + " '" + name + "' is already defined differently in " + it->second.first});
        }
        return added;
    }

    void loadPictures(const std::string& file, const json& doc) {
        JsonChecker c(file, problems_);
        if (!doc.is_object()) return c.wrongType(doc, "object of pictures", {});
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!firstDefinition(pictureSources_, "picture", file, it.key(), it.value())) continue;
            Picture picture;
            picture.name = it.key();
            c.readKeys(it.value(), Where::in(it.key()), {{"shapes", [&](const json& v, const Where& w) {
                                                              if (!v.is_array())
                                                                  return c.wrongType(v, "list of shapes", w);
                                                              for (std::size_t i = 0; i < v.size(); ++i) {
                                                                  PictureShape s;
                                                                  if (readPictureShape(c, v[i], s, w.index(i)))
                                                                      picture.shapes.push_back(std::move(s));
                                                              }
                                                          }}});
            // Kept even when broken, so its users are not reported a second time.
            lib_.assets_.pictures[picture.name] = std::move(picture);
        }
    }

    void loadClips(const std::string& file, const json& doc) {
        JsonChecker c(file, problems_);
        if (!doc.is_object()) return c.wrongType(doc, "object of clips", {});
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!firstDefinition(clipSources_, "clip", file, it.key(), it.value())) continue;
            Clip clip;
            clip.name = it.key();
            bool hasLength = false;
            const Where w = Where::in(it.key());
            c.readKeys(it.value(), w,
                       {{"length",
                         [&](const json& v, const Where& kw) {
                             hasLength = true;
                             if (c.readFloat(v, clip.length, kw) && !(clip.length > 0)) {
                                 c.report(kw, "a clip's length must be above 0 seconds");
                             }
                         }},
                        {"synth", [&](const json& v, const Where&) {
                             clip.synth = v.dump(-1, ' ', false, json::error_handler_t::replace);
                         }}});
            if (it.value().is_object() && !hasLength) c.report(w.at("length"), "missing length");
            lib_.assets_.clips[clip.name] = std::move(clip);
        }
    }

    // Every prototype tree is built before any template reference is resolved, so templates
    // can name each other in any order, in cycles and themselves.
    void buildTemplates(const std::vector<std::pair<std::string, json>>& templates) {
        std::vector<std::unique_ptr<SceneBuilder>> builders;
        std::vector<std::string> seen;
        for (const auto& [name, doc] : templates) {
            const std::string file = templateFileName(name);
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
                problems_.push_back({file, "", "", "template '" + name + "' is given twice"});
                continue;
            }
            seen.push_back(name);
            if (!acceptDepth(doc, file, problems_)) continue;
            auto builder = std::make_unique<SceneBuilder>(lib_.registry_, lib_.assets_, file, problems_);
            if (auto root = builder->buildTemplateFile(name, doc)) lib_.templates_.emplace_back(name, std::move(root));
            builders.push_back(std::move(builder));
        }
        for (auto& builder : builders) {
            builder->resolveReferences([this](std::string_view n) { return lib_.templ(n); });
        }
    }

    // Builds each scene once and throws the objects away: the point is the problems.
    void checkScenes() {
        std::vector<std::shared_ptr<SceneObject>> discarded;
        for (int i = 0; i < lib_.sceneCount(); ++i) {
            if (lib_.scenes_[i].second.is_discarded()) continue;     // already reported as missing
            if (lib_.indexOf(lib_.scenes_[i].first) != i) continue;  // a repeat: same file, same problems
            discarded = lib_.buildScene(i, problems_);
        }
    }

    // FNV-1a over the data as parsed, not as written: the spacing of the files and how the
    // pictures and clips are split among files do not count, so every build of the same data
    // (the browser's is compacted and merged) gives the same hash.
    std::uint64_t hashOf(const std::vector<std::pair<std::string, json>>& templates) const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        auto add = [&h](std::string_view text) {
            for (char c : text) {
                h ^= static_cast<std::uint8_t>(c);
                h *= 0x100000001b3ull;
            }
            h ^= 0xff;  // an end mark, so that "ab" + "c" differs from "a" + "bc"
            h *= 0x100000001b3ull;
        };
        for (const auto& [name, doc] : lib_.scenes_) {
            add(name);
            add(doc.is_discarded() ? "" : doc.dump());
        }
        std::vector<const std::pair<std::string, json>*> sorted;
        sorted.reserve(templates.size());
        for (const auto& t : templates) sorted.push_back(&t);
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* t : sorted) {
            add(t->first);
            add(t->second.dump());
        }
        for (const auto* assets : {&pictureSources_, &clipSources_}) {
            for (const auto& [name, source] : *assets) {
                add(name);
                add(source.second.dump());
            }
            add("");
        }
        return h;
    }

    SceneLibrary& lib_;
    std::vector<Problem>& problems_;
    // Asset name -> the file and definition that gave it first.
    std::map<std::string, std::pair<std::string, json>> pictureSources_;
    std::map<std::string, std::pair<std::string, json>> clipSources_;
};

std::unique_ptr<SceneLibrary> SceneLibrary::load(const std::string& dir, const Registry& registry,
                                                 std::vector<Problem>& problems) {
    std::unique_ptr<SceneLibrary> lib(new SceneLibrary(registry));
    SceneLibraryLoader loader(*lib, problems);
    const fs::path root(dir);

    auto buildDoc = readDocument(root, kBuildFile, true, problems);
    std::vector<std::string> names = buildDoc ? readBuildList(*buildDoc, problems) : std::vector<std::string>{};
    std::vector<std::optional<json>> sceneDocs(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() && !(*buildDoc)[i].is_string()) continue;  // its type is reported already
        const std::string file = sceneFileName(name);
        std::error_code ec;
        if (!usableSceneName(name)) {
            loader.reportBuildEntry(i, name, "is not a usable file name");
        } else if (!fs::exists(root / file, ec)) {
            loader.reportBuildEntry(i, name, "has no file " + file);
        } else if (auto bytes = readBytes(root / file, file, problems)) {
            sceneDocs[i] = parseDocument(*bytes, file, problems);
        }
    }
    const auto templates = readFolder(root, "templates", problems);
    loader.fill(std::move(names), std::move(sceneDocs), templates, readAssetFiles(root, "pictures", problems),
                readAssetFiles(root, "clips", problems));
    checkTemplateSpawns(*lib, problems);
    return lib;
}

std::unique_ptr<SceneLibrary> SceneLibrary::fromJson(const std::vector<std::string>& buildList,
                                                     const std::vector<std::pair<std::string, json>>& scenes,
                                                     const std::vector<std::pair<std::string, json>>& templates,
                                                     const json& pictures, const json& clips, const Registry& registry,
                                                     std::vector<Problem>& problems) {
    std::unique_ptr<SceneLibrary> lib(new SceneLibrary(registry));
    SceneLibraryLoader loader(*lib, problems);
    std::vector<std::optional<json>> sceneDocs(buildList.size());
    for (std::size_t i = 0; i < buildList.size(); ++i) {
        const std::string& name = buildList[i];
        auto it = std::find_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s.first == name; });
        if (it == scenes.end()) {
            loader.reportBuildEntry(i, name, "has no file " + sceneFileName(name));
        } else if (acceptDepth(it->second, sceneFileName(name), problems)) {
            sceneDocs[i] = it->second;
        }
    }
    // Null stands for "no such file"; anything else is checked like the file's contents.
    auto assetFile = [&](const char* file, const json& doc) {
        std::vector<std::pair<std::string, json>> files;
        if (!doc.is_null() && acceptDepth(doc, file, problems)) files.emplace_back(file, doc);
        return files;
    };
    loader.fill(buildList, std::move(sceneDocs), templates, assetFile("pictures.json", pictures),
                assetFile("clips.json", clips));
    checkTemplateSpawns(*lib, problems);
    return lib;
}

std::unique_ptr<SceneLibrary> SceneLibrary::fromCheckedData(std::vector<std::string> buildList, const Texts& sceneTexts,
                                                            Texts templateTexts, const Documents& pictures,
                                                            const Documents& clips, const Registry& registry,
                                                            std::vector<Problem>& problems, std::uint64_t dataHash) {
    std::unique_ptr<SceneLibrary> lib(new SceneLibrary(registry));
    lib->templateTexts_ = std::move(templateTexts);
    SceneLibraryLoader loader(*lib, problems);
    // A scene without a text stands for a missing file (null), as in fromJson.
    std::vector<std::optional<json>> sceneDocs(buildList.size());
    lib->sceneTexts_.resize(buildList.size());
    for (std::size_t i = 0; i < buildList.size(); ++i) {
        auto it =
            std::find_if(sceneTexts.begin(), sceneTexts.end(), [&](const auto& s) { return s.first == buildList[i]; });
        if (it == sceneTexts.end()) {
            loader.reportBuildEntry(i, buildList[i], "has no file " + sceneFileName(buildList[i]));
        } else {
            sceneDocs[i] = json();
            lib->sceneTexts_[i] = it->second;
        }
    }
    loader.fill(std::move(buildList), std::move(sceneDocs), {}, pictures, clips, &dataHash);
    return lib;
}

SceneLibrary::~SceneLibrary() = default;

int SceneLibrary::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i) {
        if (buildList_[i] == name) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::shared_ptr<SceneObject>> SceneLibrary::buildScene(int index, std::vector<Problem>& problems) const {
    if (index < 0 || index >= sceneCount()) {
        problems.push_back({kBuildFile, "", "", "no scene with index " + std::to_string(index)});
        return {};
    }
    auto& [name, doc] = scenes_[static_cast<std::size_t>(index)];
    if (static_cast<std::size_t>(index) < sceneTexts_.size() && !sceneTexts_[static_cast<std::size_t>(index)].empty()) {
        // Checked data: parsed the first time the scene is built.
        doc = json::parse(std::exchange(sceneTexts_[static_cast<std::size_t>(index)], {}), nullptr, false);
        if (doc.is_discarded()) problems.push_back({sceneFileName(name), "", "", "is not valid JSON"});
    }
    if (doc.is_discarded()) {
        problems.push_back({kBuildFile, "", Where{}.index(static_cast<std::size_t>(index)).field(),
                            "scene '" + name + "' has no usable file"});
        return {};
    }
    for (Problem& p : templateProblems_) problems.push_back(std::move(p));
    templateProblems_.clear();
    SceneBuilder builder(registry_, assets_, sceneFileName(name), problems);
    builder.placeDebugEntries(placeDebug_);
    auto roots = builder.buildSceneFile(doc);
    builder.resolveReferences([this, &problems](std::string_view n) { return templ(n, problems); });
    return roots;
}

Template SceneLibrary::templ(std::string_view name) const { return templ(name, templateProblems_); }

Template SceneLibrary::templ(std::string_view name, std::vector<Problem>& problems) const {
    for (const auto& [n, root] : templates_) {
        if (n == name) return Template(root.get());
    }
    auto waiting = std::find_if(templateTexts_.begin(), templateTexts_.end(),
                                [&](const auto& t) { return t.first == name && !t.second.empty(); });
    if (waiting == templateTexts_.end()) return {};
    // Checked data: the template is built now. It is kept before the templates it names are
    // looked up, so that templates may name each other in cycles and themselves.
    const std::pair<std::string, std::string_view> entry{waiting->first, std::exchange(waiting->second, {})};
    const std::string file = templateFileName(entry.first);
    const json doc = json::parse(entry.second, nullptr, false);
    if (doc.is_discarded()) {
        problems.push_back({file, "", "", "is not valid JSON"});
        return {};
    }
    SceneBuilder builder(registry_, assets_, file, problems);
    std::shared_ptr<SceneObject> root = builder.buildTemplateFile(entry.first, doc);
    if (!root) return {};
    templates_.emplace_back(entry.first, root);
    builder.resolveReferences([this, &problems](std::string_view n) { return templ(n, problems); });
    return Template(root.get());
}

std::vector<std::string> SceneLibrary::templateNames() const {
    std::vector<std::string> names;
    if (!templateTexts_.empty()) {
        for (const auto& t : templateTexts_) names.push_back(t.first);  // checked data: all, built or not
        return names;
    }
    names.reserve(templates_.size());
    for (const auto& t : templates_) names.push_back(t.first);
    return names;
}

// --- Field values for the scene dump ----------------------------------

namespace {

// The float's shortest decimal form as a double, so the dump shows 0.1 and not
// 0.10000000149011612.
double shortestDouble(float f) {
    if (!std::isfinite(f)) return f;
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = f;
    std::from_chars(buf, end, d);
    return d;
}

json valueToJson(int v) { return v; }
json valueToJson(float v) { return shortestDouble(v); }
json valueToJson(bool v) { return v; }
json valueToJson(const std::string& v) { return v; }
json valueToJson(const Color& c) {
    return json::array({shortestDouble(c.r), shortestDouble(c.g), shortestDouble(c.b), shortestDouble(c.a)});
}
json valueToJson(const Vec3& v) { return json::array({shortestDouble(v.x), shortestDouble(v.y), shortestDouble(v.z)}); }
json valueToJson(const Ref& r) {
    const SceneObject* o = r.get();
    return o ? json(o->name()) : json(nullptr);
}
json valueToJson(const Template& t) {
    const SceneObject* o = t.get();
    if (!o) return nullptr;
    return o->templateName().empty() ? o->name() : o->templateName();
}
json valueToJson(const PictureRef& p) { return p.picture ? json(p.picture->name) : json(nullptr); }
json valueToJson(const ClipRef& c) { return c.clip ? json(c.clip->name) : json(nullptr); }

template <class T>
json fieldAsJson(Behaviour& b, const FieldInfo& f) {
    void* p = f.address ? f.address(b) : nullptr;
    if (!p) return nullptr;
    if (!f.array) return valueToJson(*static_cast<const T*>(p));
    json list = json::array();
    for (const T& v : *static_cast<const std::vector<T>*>(p)) list.push_back(valueToJson(v));
    return list;
}

}  // namespace

json fieldToJson(Behaviour& b, const FieldInfo& f) {
    switch (f.kind) {
        case FieldKind::Int:
            return fieldAsJson<int>(b, f);
        case FieldKind::Float:
            return fieldAsJson<float>(b, f);
        case FieldKind::Bool:
            return fieldAsJson<bool>(b, f);
        case FieldKind::Text:
            return fieldAsJson<std::string>(b, f);
        case FieldKind::Color:
            return fieldAsJson<Color>(b, f);
        case FieldKind::Vec3:
            return fieldAsJson<Vec3>(b, f);
        case FieldKind::Object:
            return fieldAsJson<Ref>(b, f);
        case FieldKind::Template:
            return fieldAsJson<Template>(b, f);
        case FieldKind::Picture:
            return fieldAsJson<PictureRef>(b, f);
        case FieldKind::Clip:
            return fieldAsJson<ClipRef>(b, f);
    }
    return nullptr;
}

}  // namespace engine
