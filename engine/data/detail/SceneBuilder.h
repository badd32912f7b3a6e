#pragma once
// Internal to the scene data loader (SceneData.cpp, SceneBuilder.cpp): the checked readers of
// JSON values and the builder that turns one scene or template file into scene objects.
// Nothing outside those two files includes this header.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Function.h"
#include "engine/data/SceneData.h"

namespace engine {

using json = nlohmann::json;

// Deeper documents are refused: every walk over scene data recurses, and a fuzzed file of a
// million brackets must end in a problem, not in a stack overflow.
constexpr std::size_t kMaxJsonDepth = 128;
bool nestedDeeperThan(const json& doc, std::size_t limit);

// "integer", "number", "string", ... as a problem message says it.
std::string jsonKindName(const json& j);

// Where a value sits inside a file: the object path and the field path ("a.b[2]"). A Where
// names its field through the Where it lies in, so making one costs no text: the field path is
// spelled out only for a problem. A Where lives no longer than the Where it was made from and
// the texts it names (the readers pass them down the call stack).
struct Where {
    static constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);
    std::string_view object;       // the object path
    const Where* outer = nullptr;  // the field this one lies in; none at the object itself
    std::string_view key;          // this field's key in the outer one,
    std::size_t item = kNoItem;    // or its index there
    static Where in(std::string_view object) { return {object, nullptr, {}, kNoItem}; }  // the object itself
    Where at(std::string_view k) const { return {object, this, k, kNoItem}; }            // field "a" -> "a.k"
    Where index(std::size_t i) const { return {object, this, {}, i}; }                   // field "a" -> "a[i]"
    std::string field() const;
};

// Reads JSON values into engine values, reporting every mismatch as a problem of one file.
// A reader leaves its target untouched unless the value is right, so a bad value keeps the
// default it replaced.
class JsonChecker {
public:
    JsonChecker(std::string file, std::vector<Problem>& problems) : file_(std::move(file)), problems_(problems) {}

    void report(const Where& w, std::string message);
    void wrongType(const json& j, std::string_view expected, const Where& w);

    bool readInt(const json& j, int& out, const Where& w);
    bool readFloat(const json& j, float& out, const Where& w);
    bool readBool(const json& j, bool& out, const Where& w);
    bool readText(const json& j, std::string& out, const Where& w);
    bool readColor(const json& j, Color& out, const Where& w);
    // [x,y] or [x,y,z]; a missing z becomes `missingZ`.
    bool readVec3(const json& j, Vec3& out, float missingZ, const Where& w);
    bool readVec2(const json& j, physics::Vec2& out, const Where& w);
    bool readFloatList(const json& j, std::vector<float>& out, const Where& w);

    template <class E>
    bool readEnum(const json& j, E& out, std::initializer_list<std::pair<std::string_view, E>> names, const Where& w);

    // Runs the reader of each key of a JSON object; an unknown key is a problem.
    using KeyReader = std::pair<std::string_view, FunctionRef<void(const json&, const Where&)>>;
    void readKeys(const json& j, const Where& w, std::initializer_list<KeyReader> readers);

    const std::string& file() const { return file_; }

protected:
    std::string file_;
    std::vector<Problem>& problems_;
};

template <class E>
bool JsonChecker::readEnum(const json& j, E& out, std::initializer_list<std::pair<std::string_view, E>> names,
                           const Where& w) {
    std::string choices;
    for (const auto& [name, value] : names) {
        if (!choices.empty()) choices += ", ";
        choices += name;
    }
    if (!j.is_string()) {
        wrongType(j, "one of " + choices, w);
        return false;
    }
    const auto& text = j.get_ref<const std::string&>();
    for (const auto& [name, value] : names) {
        if (name == text) {
            out = value;
            return true;
        }
    }
    report(w, "unknown value '" + text + "' (expected one of " + choices + ")");
    return false;
}

// Builds the objects of one file. Object paths and template names are only recorded while
// building and filled in by resolveReferences, once every object of the file and every
// template of the library exists: templates may name each other in any order, themselves
// included.
class SceneBuilder : public JsonChecker {
public:
    using TemplateLookup = FunctionRef<Template(std::string_view)>;

    SceneBuilder(const Registry& registry, const Assets& assets, std::string file, std::vector<Problem>& problems)
        : JsonChecker(std::move(file), problems), registry_(registry), assets_(assets) {}

    // Whether objects marked "debug": true are placed in the scene (they are read and checked
    // either way). Off unless the runner is asked for them.
    void placeDebugEntries(bool on) { placeDebug_ = on; }
    // {"objects": [object, ...]}: the roots of a scene.
    std::vector<std::shared_ptr<SceneObject>> buildSceneFile(const json& doc);
    // One object: the root of a template's prototype tree, or null when the file holds no
    // object at all.
    std::shared_ptr<SceneObject> buildTemplateFile(const std::string& templateName, const json& doc);
    void resolveReferences(const TemplateLookup& templates);

private:
    struct PendingPath {
        Ref* slot;
        std::string path;
        std::string object, field;  // where it was given
    };
    struct PendingTemplate {
        Ref* slot;  // a Template field or an Object field given as {"template": name}
        std::string name;
        std::string object, field;
    };

    std::shared_ptr<SceneObject> buildObject(const json& j, SceneObject* parent, const std::string& parentPath,
                                             std::size_t index, const Where& entry);
    void readName(const json& j, std::string& name, std::string& path, const std::string& parentPath,
                  std::size_t index);
    void readRotation(SceneObject& obj, const json& j, const Where& w);
    void readSprite(SceneObject& obj, const json& j, const Where& w);
    void readTextLabel(SceneObject& obj, const json& j, const Where& w);
    void readTrail(SceneObject& obj, const json& j, const Where& w);
    void readAudio(SceneObject& obj, const json& j, const Where& w);
    void readCamera(SceneObject& obj, const json& j, const Where& w);
    void readBody(SceneObject& obj, const json& j, const Where& w);
    void readColliders(const json& j, std::vector<physics::Collider>& out, const Where& w);
    bool readCollider(const json& j, physics::Collider& out, const Where& w);
    bool checkColliderShape(const physics::Shape& s, const Where& w);
    void readBehaviours(SceneObject& obj, const json& j, const Where& w);
    void readBehaviour(SceneObject& obj, const json& j, const Where& w);
    void setField(Behaviour& b, const FieldInfo& f, const json& v, const Where& w);
    template <class T, class Read>
    void setFieldAs(Behaviour& b, const FieldInfo& f, const json& v, const Where& w, std::string_view expected,
                    Read read);

    bool readPicture(const json& j, PictureRef& out, const Where& w);
    bool readClip(const json& j, ClipRef& out, const Where& w);
    bool readObjectRef(const json& j, Ref& slot, const Where& w);
    bool readTemplateRef(const json& j, Ref& slot, const Where& w);

    SceneObject* findByPath(std::string_view path) const;

    const Registry& registry_;
    const Assets& assets_;
    bool prototypes_ = false;
    bool placeDebug_ = false;
    std::vector<std::shared_ptr<SceneObject>> roots_;
    // Debug entries left out, with the parent they would have had (null for a root): kept
    // until the builder ends, as the references inside them are resolved with the rest.
    std::vector<std::pair<const SceneObject*, std::shared_ptr<SceneObject>>> unplaced_;
    std::vector<PendingPath> pendingPaths_;
    std::vector<PendingTemplate> pendingTemplates_;
};

}  // namespace engine
