#pragma once
// Scene data: the build list, the scene files, the templates and the assets, read from one
// folder of JSON files and checked on load.
//
//   <dir>/build.json          ["boot", "menu", "level"]: index -> scene name
//   <dir>/<scene>.json        {"objects": [ object, ... ]}
//   <dir>/templates/<T>.json  one object: the template named T
//   <dir>/pictures.json       {"name": {"shapes": [...]}, ...}
//   <dir>/clips.json          {"name": {"length": seconds, "synth": {...}}, ...}
//   <dir>/pictures/*.json, <dir>/clips/*.json: more pictures and clips in the same form
//
// Every problem names the file, the object path ("parent/child") and the field.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/SceneSource.h"

namespace engine {

// The scene files as the engine's scene source.
class SceneLibrary : public SceneSource {
public:
    // Reads everything under `dir`. Problems are appended; a file with problems is still
    // loaded as far as it can be, so every problem of every file is reported at once.
    static std::unique_ptr<SceneLibrary> load(const std::string& dir, const Registry& registry,
                                              std::vector<Problem>& problems);
    // A library made in memory (tests): scenes and templates given as JSON texts by name.
    static std::unique_ptr<SceneLibrary> fromJson(const std::vector<std::string>& buildList,
                                                  const std::vector<std::pair<std::string, nlohmann::json>>& scenes,
                                                  const std::vector<std::pair<std::string, nlohmann::json>>& templates,
                                                  const nlohmann::json& pictures, const nlohmann::json& clips,
                                                  const Registry& registry, std::vector<Problem>& problems);
    // The data of a build that was checked as the build was made (the page's: the desktop's
    // loader read the very files the page carries, and failed the build on any problem). Scene
    // and template files come as texts by name, each parsed and built when it is first asked
    // for; none is built only to find problems, and `dataHash` is the hash worked out by that
    // check. The pictures and clips come as the documents of their files, by file name.
    using Documents = std::vector<std::pair<std::string, nlohmann::json>>;
    using Texts = std::vector<std::pair<std::string, std::string_view>>;
    static std::unique_ptr<SceneLibrary> fromCheckedData(std::vector<std::string> buildList, const Texts& sceneTexts,
                                                         Texts templateTexts, const Documents& pictures,
                                                         const Documents& clips, const Registry& registry,
                                                         std::vector<Problem>& problems, std::uint64_t dataHash);
    ~SceneLibrary() override;

    int sceneCount() const override { return static_cast<int>(buildList_.size()); }
    int indexOf(std::string_view name) const override;
    const std::string& nameOf(int index) const override { return buildList_.at(index); }

    // Whether scenes are built with their debug entries (objects marked "debug": true, such as
    // a button that sets a value for testing); off unless the runner is asked for them.
    void placeDebugEntries(bool on) { placeDebug_ = on; }

    // The loader reports the data's problems once at load time, so a build normally finds none.
    std::vector<std::shared_ptr<SceneObject>> buildScene(int index, std::vector<Problem>& problems) const override;

    // The stored object tree of a template, or an empty Ref. (A template of checked data is
    // built here the first time; what goes wrong then is among the problems of the next
    // buildScene.)
    Template templ(std::string_view name) const;
    std::vector<std::string> templateNames() const;

    const Assets& assets() const override { return assets_; }
    const Registry& registry() const { return registry_; }
    // A hash of everything the library was read from, the same for the same data on every build.
    std::uint64_t dataHash() const { return dataHash_; }

private:
    explicit SceneLibrary(const Registry& r) : registry_(r) {}
    const Registry& registry_;
    bool placeDebug_ = false;
    std::uint64_t dataHash_ = 0;
    std::vector<std::string> buildList_;
    // By index. A scene of checked data is parsed when it is first built: until then its
    // document is null and its text waits in sceneTexts_ (a cache, hence mutable).
    mutable std::vector<std::pair<std::string, nlohmann::json>> scenes_;
    mutable std::vector<std::string_view> sceneTexts_;
    // The templates built; with checked data, the texts of all its templates by name, each
    // emptied once that template is built.
    mutable std::vector<std::pair<std::string, std::shared_ptr<SceneObject>>> templates_;
    mutable Texts templateTexts_;
    mutable std::vector<Problem> templateProblems_;  // of templates built outside buildScene
    Assets assets_;
    Template templ(std::string_view name, std::vector<Problem>& problems) const;
    friend class SceneLibraryLoader;
};

// Reports every template that spawns itself without end: one whose objects' behaviours spawn,
// from their creation or frame calls (spawnedField), a template that leads back to it,
// directly or through others. Loading runs it; a library with such a template has a problem.
void checkTemplateSpawns(const SceneLibrary& library, std::vector<Problem>& problems);

// JSON form of one field value (arrays as lists) for the scene dump: numbers, true/false,
// strings, colours [r,g,b,a], vectors [x,y,z], objects by name (null when empty), templates,
// pictures and clips by name.
nlohmann::json fieldToJson(Behaviour& b, const FieldInfo& f);

}  // namespace engine
