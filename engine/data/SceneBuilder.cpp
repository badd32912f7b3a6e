// Turns the JSON of one scene or template file into scene objects, checking every value on the
// way. The file format is described at the top of SceneData.cpp.
#include "engine/data/detail/SceneBuilder.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace engine {

// --- Helpers -------------------------------------------------------------------------------

bool nestedDeeperThan(const json& doc, std::size_t limit) {
    // An explicit stack: the document to check may be exactly the one too deep to recurse.
    std::vector<std::pair<const json*, std::size_t>> stack{{&doc, 1}};
    // The document itself counts as depth 1 and plain values count as a level too. With limit 2,
    // {"a": [1]} is too deep: the object is at 1, the list at 2, the number at 3. The last child
    // pushed is looked at first, which does not matter, since one value beyond the limit settles
    // the answer.
    while (!stack.empty()) {
        // The entry is copied out of the stack, so pop_back() and the pushes below cannot leave j
        // or depth dangling.
        auto [j, depth] = stack.back();
        stack.pop_back();
        if (depth > limit) return true;
        if (j->is_structured()) {
            for (const json& child : *j) stack.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

// These names end up in the problems the user reads, so they follow the wording of the format
// ("list", not "array"). Signed and unsigned integers share one name, while a number written with
// a fraction is a "number": that is how 1.5 in an integer field becomes "expected integer, got
// number".
std::string jsonKindName(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::string:
            return "string";
        case json::value_t::array:
            return "list";
        case json::value_t::object:
            return "object";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer";
        case json::value_t::number_float:
            return "number";
        default:
            return "unsupported value";
    }
}

// Builds the name from the outermost place inwards by recursion. The outermost Where has no outer
// one and gives "", so the first key gets no leading dot. For the fourth element of Elements in
// the first behaviour the steps are "behaviours", "behaviours[0]", "behaviours[0].Elements" and
// "behaviours[0].Elements[3]".
std::string Where::field() const {
    if (!outer) return "";
    std::string f = outer->field();
    if (item != kNoItem) return f + "[" + std::to_string(item) + "]";
    return f.empty() ? std::string(key) : f + "." + std::string(key);
}

// --- JsonChecker ---------------------------------------------------------------------------

void JsonChecker::report(const Where& w, std::string message) {
    // The field name is put together here, once there is something to report, so reading good
    // values does not pay for building these strings.
    problems_.push_back({file_, std::string(w.object), w.field(), std::move(message)});
}

void JsonChecker::wrongType(const json& j, std::string_view expected, const Where& w) {
    report(w, "expected " + std::string(expected) + ", got " + jsonKindName(j));
}

bool JsonChecker::readInt(const json& j, int& out, const Where& w) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    // The unsigned test has to come first, because is_number_integer() is true for unsigned values
    // as well. Read as int64, 18446744073709551615 would turn into -1 and pass the range check
    // below. As with the other readers of single values, `out` is left alone on failure, so the
    // caller's default stays in place.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(kMax)) {
            report(w, "integer " + std::to_string(u) + " is out of range for int32");
            return false;
        }
        out = static_cast<int>(u);
        return true;
    }
    if (j.is_number_integer()) {
        const auto i = j.get<std::int64_t>();
        if (i < kMin || i > kMax) {
            report(w, "integer " + std::to_string(i) + " is out of range for int32");
            return false;
        }
        out = static_cast<int>(i);
        return true;
    }
    wrongType(j, "integer", w);
    return false;
}

bool JsonChecker::readFloat(const json& j, float& out, const Where& w) {
    if (!j.is_number()) {
        wrongType(j, "number", w);
        return false;
    }
    // Integers are welcome here too, since is_number() covers them. The range check is made on the
    // double: 1e39 is a fine double but above FLT_MAX. A value inside the range is rounded to a
    // float, so 16777217 becomes 16777216.
    const double d = j.get<double>();
    // Narrowing a double beyond the float range is undefined, so it is refused here.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) {
        report(w, "number is out of range for a float");
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool JsonChecker::readBool(const json& j, bool& out, const Where& w) {
    if (!j.is_boolean()) {
        wrongType(j, "boolean", w);
        return false;
    }
    out = j.get<bool>();
    return true;
}

bool JsonChecker::readText(const json& j, std::string& out, const Where& w) {
    if (!j.is_string()) {
        wrongType(j, "string", w);
        return false;
    }
    out = j.get_ref<const std::string&>();
    return true;
}

namespace {
// Reads a list of `min`..`max` numbers into `out`; reports the arity with `what`.
bool readNumbers(JsonChecker& c, const json& j, std::size_t min, std::size_t max, float* out, std::string_view what,
                 const Where& w) {
    // The caller fills `out` with defaults beforehand and gives it room for `max` numbers. The
    // arity check keeps the loop inside that buffer, and entries beyond a shorter list keep their
    // defaults.
    if (!j.is_array()) {
        c.wrongType(j, what, w);
        return false;
    }
    if (j.size() < min || j.size() > max) {
        c.report(w, "bad " + std::string(what) + ": got " + std::to_string(j.size()) + " numbers");
        return false;
    }
    bool ok = true;
    // readFloat stands left of && so that it runs even after an earlier element failed: ["a", 1,
    // "b"] gives two problems, at [0] and at [2]. With the operands swapped, the reading would
    // stop at the first one.
    for (std::size_t i = 0; i < j.size(); ++i) ok = c.readFloat(j[i], out[i], w.index(i)) && ok;
    return ok;
}
}  // namespace

bool JsonChecker::readColor(const json& j, Color& out, const Where& w) {
    // Alpha is preset to 1, so [1, 0, 0] is an opaque red. The colour is handed over whole or not
    // at all: if one component is bad, `out` keeps what it held.
    float v[4] = {0, 0, 0, 1};
    if (!readNumbers(*this, j, 3, 4, v, "colour [r, g, b] or [r, g, b, a]", w)) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool JsonChecker::readVec3(const json& j, Vec3& out, float missingZ, const Where& w) {
    // The caller chooses what a left-out z means, because 0 suits a position but not a scale. [2,
    // 3] becomes (2, 3, 0) for a position and (2, 3, 1) for a scale.
    float v[3] = {0, 0, missingZ};
    if (!readNumbers(*this, j, 2, 3, v, "vector [x, y] or [x, y, z]", w)) return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool JsonChecker::readVec2(const json& j, physics::Vec2& out, const Where& w) {
    float v[2] = {0, 0};
    if (!readNumbers(*this, j, 2, 2, v, "pair [x, y]", w)) return false;
    out = {v[0], v[1]};
    return true;
}

bool JsonChecker::readFloatList(const json& j, std::vector<float>& out, const Where& w) {
    if (!j.is_array()) {
        wrongType(j, "list of numbers", w);
        return false;
    }
    // Read into a list of its own and moved over at the end, so a bad element leaves `out` as it
    // was. An empty list is valid and empties `out`.
    std::vector<float> values(j.size());
    bool ok = true;
    for (std::size_t i = 0; i < j.size(); ++i) ok = readFloat(j[i], values[i], w.index(i)) && ok;
    if (ok) out = std::move(values);
    return ok;
}

// Runs the matching reader for each key that is present. A key left out calls nothing, which is
// how defaults survive and why a required key needs a check of its own. The readers run in the
// order in which the document yields its keys, not in the order of the table, so one reader must
// not rely on another having run.
void JsonChecker::readKeys(const json& j, const Where& w, std::initializer_list<KeyReader> readers) {
    if (!j.is_object()) {
        wrongType(j, "object", w);
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const KeyReader* reader = nullptr;
        for (const KeyReader& r : readers) {
            if (r.first == it.key()) reader = &r;
        }
        if (reader) {
            reader->second(it.value(), w.at(it.key()));
        } else {
            // An unknown key, such as a misspelt one, is a problem of its own, and the loop goes
            // on, so the remaining keys are still read and checked.
            report(w.at(it.key()), "unknown key '" + it.key() + "'");
        }
    }
}

// --- SceneBuilder: files -------------------------------------------------------------------

std::vector<std::shared_ptr<SceneObject>> SceneBuilder::buildSceneFile(const json& doc) {
    const Where top{};
    if (!doc.is_object()) {
        wrongType(doc, "object {\"objects\": [...]}", top);
        return {};
    }
    // readKeys looks at the keys that are there, so a missing one has to be noticed here.
    if (!doc.contains("objects")) report(top.at("objects"), "missing key 'objects'");
    readKeys(doc, top, {{"objects", [&](const json& v, const Where& w) {
                             if (!v.is_array()) {
                                 wrongType(v, "list of objects", w);
                                 return;
                             }
                             for (std::size_t i = 0; i < v.size(); ++i) {
                                 // An entry that gives no object (not a JSON object, or a debug
                                 // entry left out) is skipped without stopping its siblings. The
                                 // roots also stay in roots_, because findByPath starts from them
                                 // when the references are resolved later.
                                 if (auto obj = buildObject(v[i], nullptr, "", i, w.index(i))) roots_.push_back(obj);
                             }
                         }}});
    return roots_;
}

std::shared_ptr<SceneObject> SceneBuilder::buildTemplateFile(const std::string& templateName, const json& doc) {
    // Has to be set before the first buildObject call: each object of the tree copies the flag,
    // and the reading of "debug" depends on it.
    prototypes_ = true;
    auto root = buildObject(doc, nullptr, "", 0, Where{});
    // Null here means that the file's top level is not a JSON object, which buildObject has
    // already reported. Other mistakes still give a root, with the problems listed beside it.
    if (!root) return nullptr;
    root->template_ = templateName;
    // With the root listed here, paths inside a template file start with the root's own name, just
    // as they start with a root's name in a scene file.
    roots_.push_back(root);
    return root;
}

// Second pass, to be run once the whole file is built: a path may name an object that stands
// further down in the file. The slots are the Ref fields queued by readObjectRef and
// readTemplateRef, and they must still be at the same address. A slot whose target is not found
// keeps its value and a problem is added, with the object and field noted at reading time.
void SceneBuilder::resolveReferences(const TemplateLookup& templates) {
    for (const PendingPath& p : pendingPaths_) {
        if (SceneObject* target = findByPath(p.path)) {
            *p.slot = Ref(target);
        } else {
            problems_.push_back({file_, p.object, p.field, "no object at path '" + p.path + "' in this file"});
        }
    }
    for (const PendingTemplate& p : pendingTemplates_) {
        Template t = templates(p.name);
        if (t) {
            *p.slot = t;
        } else {
            problems_.push_back({file_, p.object, p.field, "no template named '" + p.name + "'"});
        }
    }
    // Emptied so that another call does not write the same slots or report the same problems
    // again.
    pendingPaths_.clear();
    pendingTemplates_.clear();
}

SceneObject* SceneBuilder::findByPath(std::string_view path) const {
    const std::vector<std::shared_ptr<SceneObject>>* level = &roots_;
    const SceneObject* parent = nullptr;
    SceneObject* found = nullptr;
    while (true) {
        // Without a slash find() gives npos, and substr(0, npos) then takes the whole rest as the
        // last segment. An empty segment matches nothing, so "", "/a", "a//b" and "a/" all give
        // null. This also keeps objects built without a usable name out of reach, as their name is
        // empty.
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        if (segment.empty()) return nullptr;
        found = nullptr;
        // The first sibling of that name wins and the search never goes back. With two roots "A"
        // of which the second alone has a child "B", the path "A/B" finds nothing.
        for (const auto& obj : *level) {
            if (obj && obj->name() == segment) {
                found = obj.get();
                break;
            }
        }
        // A debug entry that was left out is still there for the paths inside it.
        for (const auto& [at, obj] : unplaced_) {
            // Considered after the placed siblings, so a placed object of the same name takes
            // precedence. `at` is the parent the entry was written under, null for a root, and so
            // has to equal the parent of the level being searched.
            if (!found && at == parent && obj->name() == segment) found = obj.get();
        }
        // For "Level/Door" the first round finds the root "Level", moves down to its children and
        // cuts the path to "Door". The second round sees no slash and returns whatever it found.
        if (!found || slash == std::string_view::npos) return found;
        level = &found->children_;
        parent = found;
        path.remove_prefix(slash + 1);
    }
}

// --- SceneBuilder: objects -----------------------------------------------------------------

void SceneBuilder::readName(const json& j, std::string& name, std::string& path, const std::string& parentPath,
                            std::size_t index) {
    // An object without a usable name is still built; its problems name it by position.
    const std::string placeholder = "[" + std::to_string(index) + "]";
    // Gives, for the third child of "Level", the path "Level/[2]" when its name cannot be used.
    // The path is set in each branch below, since both the problems and the children's paths build
    // on it, while `name` stays empty in the failing ones.
    auto joined = [&](const std::string& segment) { return parentPath.empty() ? segment : parentPath + "/" + segment; };
    auto it = j.find("name");
    if (it == j.end()) {
        path = joined(placeholder);
        report(Where::in(path).at("name"), "missing name");
    } else if (!it->is_string()) {
        path = joined(placeholder);
        wrongType(*it, "string", Where::in(path).at("name"));
    } else if (it->get_ref<const std::string&>().empty()) {
        path = joined(placeholder);
        report(Where::in(path).at("name"), "name is empty");
    } else {
        name = it->get_ref<const std::string&>();
        path = joined(name);
    }
}

// Makes the object first and then lets one reader per key fill it in, so a bad value costs little
// more than itself and the rest of the tree is still checked. Children are built by recursion.
// Null means that there is nothing for the caller to place: either the entry is not a JSON object
// or it is a debug entry left out.
std::shared_ptr<SceneObject> SceneBuilder::buildObject(const json& j, SceneObject* parent,
                                                       const std::string& parentPath, std::size_t index,
                                                       const Where& entry) {
    if (!j.is_object()) {
        wrongType(j, "object", entry);
        return nullptr;
    }
    std::string name;
    std::string path;
    readName(j, name, path, parentPath, index);

    auto obj = std::make_shared<SceneObject>(name);
    obj->prototype_ = prototypes_;
    // The link between parent and child is made in two halves: this one here, and the entry in the
    // parent's children_ by the caller once the object is returned. A debug entry that is left out
    // keeps this first half alone.
    obj->parent_ = parent;
    bool debugEntry = false;
    // Gathered aside, because "colliders" may be read before or after "body". They are joined to
    // the body once all keys are done.
    std::vector<physics::Collider> colliders;
    // Turns a member function that reads one part into a reader for the table below, bound to the
    // object being built.
    auto part = [&](void (SceneBuilder::*read)(SceneObject&, const json&, const Where&)) {
        return [this, read, &obj](const json& v, const Where& w) { (this->*read)(*obj, v, w); };
    };

    // "name" was dealt with by readName above. It still needs an entry, though an empty one, or it
    // would be reported as an unknown key.
    readKeys(j, Where::in(path),
             {
                 {"name", [](const json&, const Where&) {}},
                 {"debug",
                  [&](const json& v, const Where& w) {
                      if (!readBool(v, debugEntry, w)) return;
                      // The key itself is refused in a template, whatever its value: "debug":
                      // false is reported as well.
                      if (prototypes_) report(w, "debug entries belong to scene files, not to templates");
                  }},
                 {"tag",
                  [&](const json& v, const Where& w) {
                      std::string tag;
                      if (readText(v, tag, w)) obj->setTag(std::move(tag));
                  }},
                 {"active",
                  [&](const json& v, const Where& w) {
                      bool active = true;
                      if (readBool(v, active, w)) obj->setActive(active);
                  }},
                 {"position",
                  [&](const json& v, const Where& w) {
                      Vec3 p;
                      if (readVec3(v, p, 0, w)) obj->setLocalPosition(p);
                  }},
                 {"rotation", part(&SceneBuilder::readRotation)},
                 {"scale",
                  [&](const json& v, const Where& w) {
                      Vec3 s;
                      // Without a z the scale keeps 1 there, so [2, 2] doubles the object in the
                      // plane and leaves its depth alone.
                      if (readVec3(v, s, 1, w)) obj->setLocalScale(s);
                  }},
                 {"sprite", part(&SceneBuilder::readSprite)},
                 {"text", part(&SceneBuilder::readTextLabel)},
                 {"trail", part(&SceneBuilder::readTrail)},
                 {"audio", part(&SceneBuilder::readAudio)},
                 {"camera", part(&SceneBuilder::readCamera)},
                 {"body", part(&SceneBuilder::readBody)},
                 {"colliders", [&](const json& v, const Where& w) { readColliders(v, colliders, w); }},
                 {"behaviours", part(&SceneBuilder::readBehaviours)},
                 {"children",
                  [&](const json& v, const Where& w) {
                      if (!v.is_array()) {
                          wrongType(v, "list of objects", w);
                          return;
                      }
                      for (std::size_t i = 0; i < v.size(); ++i) {
                          // The child gets this object's path as its prefix, so a problem deep in
                          // the tree is reported as "a/b/c", and its own index for the case that
                          // it has no name.
                          if (auto child = buildObject(v[i], obj.get(), path, i, w.index(i))) {
                              obj->children_.push_back(child);
                          }
                      }
                  }},
             });

    // Colliders without a body part get a default (static) body to hang on.
    if (!colliders.empty()) {
        // A body made by the "body" key is reused, so its type and other settings hold for these
        // colliders. An empty or wholly unusable "colliders" list does not get here and adds no
        // body.
        Body& body = obj->body_ ? *obj->body_ : obj->addBody();
        for (auto& c : colliders) body.colliders.push_back(std::move(c));
    }
    // The entry has been built and checked in full by now, so its mistakes show up even where it
    // is not placed. unplaced_ keeps the object alive: references queued while reading it point
    // into its behaviours, and resolveReferences still writes to them.
    if (debugEntry && !placeDebug_ && !prototypes_) {
        unplaced_.emplace_back(parent, obj);
        return nullptr;
    }
    return obj;
}

// Euler degrees [x, y, z], or one number for the rotation about z (the common case in 2D).
void SceneBuilder::readRotation(SceneObject& obj, const json& j, const Where& w) {
    // A plain 90 means (0, 0, 90).
    if (j.is_number()) {
        float z = 0;
        if (readFloat(j, z, w)) obj.setLocalEulerAngles({0, 0, z});
    } else if (!j.is_array()) {
        wrongType(j, "angles [x, y, z] or one number", w);
    } else if (j.size() != 3) {
        // The count is checked here because readVec3 would also take two numbers, and [0, 90]
        // could be mistaken for a turn about z.
        report(w, "bad rotation: expected 3 angles or one number, got " + std::to_string(j.size()) + " numbers");
    } else {
        Vec3 r;
        if (readVec3(j, r, 0, w)) obj.setLocalEulerAngles(r);
    }
}

void SceneBuilder::readSprite(SceneObject& obj, const json& j, const Where& w) {
    // Checked before the part is added, although readKeys would report the same mistake: a value
    // of the wrong type must not leave the object with a default sprite. An empty object {} is
    // fine and does add one. The other part readers keep to the same order.
    if (!j.is_object()) return wrongType(j, "object", w);
    Sprite& s = obj.addSprite();
    readKeys(j, w,
             {{"picture", [&](const json& v, const Where& kw) { readPicture(v, s.picture, kw); }},
              {"color", [&](const json& v, const Where& kw) { readColor(v, s.color, kw); }},
              {"order", [&](const json& v, const Where& kw) { readInt(v, s.order, kw); }},
              {"size", [&](const json& v, const Where& kw) {
                   // The pair is read into a temporary and split up on success, so a bad size
                   // changes neither width nor height.
                   physics::Vec2 size{s.width, s.height};
                   if (readVec2(v, size, kw)) {
                       s.width = size.x;
                       s.height = size.y;
                   }
               }}});
}

void SceneBuilder::readTextLabel(SceneObject& obj, const json& j, const Where& w) {
    if (!j.is_object()) return wrongType(j, "object", w);
    // Keys that are left out keep what the new part holds, here as in the other part readers.
    TextLabel& t = obj.addText();
    using A = TextLabel::Anchor;
    readKeys(j, w,
             {{"text", [&](const json& v, const Where& kw) { readText(v, t.text, kw); }},
              {"size", [&](const json& v, const Where& kw) { readFloat(v, t.size, kw); }},
              {"color", [&](const json& v, const Where& kw) { readColor(v, t.color, kw); }},
              {"anchor",
               [&](const json& v, const Where& kw) {
                   readEnum(v, t.anchor, {{"left", A::Left}, {"center", A::Center}, {"right", A::Right}}, kw);
               }},
              {"order", [&](const json& v, const Where& kw) { readInt(v, t.order, kw); }}});
}

void SceneBuilder::readTrail(SceneObject& obj, const json& j, const Where& w) {
    if (!j.is_object()) return wrongType(j, "object", w);
    // The settings alone come from the data. The points are filled in while the game runs, so
    // "points" is not a key here and would be reported as unknown.
    Trail& t = obj.addTrail();
    readKeys(j, w,
             {{"texture", [&](const json& v, const Where& kw) { readPicture(v, t.texture, kw); }},
              {"time", [&](const json& v, const Where& kw) { readFloat(v, t.time, kw); }},
              {"width", [&](const json& v, const Where& kw) { readFloat(v, t.width, kw); }},
              {"color", [&](const json& v, const Where& kw) { readColor(v, t.color, kw); }},
              {"order", [&](const json& v, const Where& kw) { readInt(v, t.order, kw); }}});
}

void SceneBuilder::readAudio(SceneObject& obj, const json& j, const Where& w) {
    if (!j.is_object()) return wrongType(j, "object", w);
    // The keys describe the source and start nothing: "play_on_start" merely sets a flag, and
    // play() is not called while building.
    AudioSource& a = obj.addAudio();
    readKeys(j, w,
             {{"clip", [&](const json& v, const Where& kw) { readClip(v, a.clip, kw); }},
              {"loop", [&](const json& v, const Where& kw) { readBool(v, a.loop, kw); }},
              {"volume", [&](const json& v, const Where& kw) { readFloat(v, a.volume, kw); }},
              {"play_on_start", [&](const json& v, const Where& kw) { readBool(v, a.playOnStart, kw); }}});
}

void SceneBuilder::readCamera(SceneObject& obj, const json& j, const Where& w) {
    if (!j.is_object()) return wrongType(j, "object", w);
    Camera& c = obj.addCamera();
    readKeys(j, w,
             {{"size", [&](const json& v, const Where& kw) { readFloat(v, c.orthographicSize, kw); }},
              {"background", [&](const json& v, const Where& kw) { readColor(v, c.background, kw); }},
              {"main", [&](const json& v, const Where& kw) { readBool(v, c.main, kw); }},
              {"band_order", [&](const json& v, const Where& kw) {
                   // Read into a plain int first because bandOrder is optional. Left out or bad,
                   // it stays empty, which differs from 0: with 0, sprites of order 0 and below
                   // count as scenery.
                   int order = 0;
                   if (readInt(v, order, kw)) c.bandOrder = order;
               }}});
}

void SceneBuilder::readBody(SceneObject& obj, const json& j, const Where& w) {
    if (!j.is_object()) return wrongType(j, "object", w);
    // Fills in the body's definition alone. Its colliders are written beside "body" in the
    // object's own "colliders" list, and buildObject hands them over afterwards.
    Body& b = obj.body_ ? *obj.body_ : obj.addBody();
    using T = physics::BodyType;
    readKeys(j, w,
             {{"type",
               [&](const json& v, const Where& kw) {
                   readEnum(v, b.def.type,
                            {{"static", T::Static}, {"kinematic", T::Kinematic}, {"dynamic", T::Dynamic}}, kw);
               }},
              {"fixed_rotation", [&](const json& v, const Where& kw) { readBool(v, b.def.fixedRotation, kw); }},
              {"bullet", [&](const json& v, const Where& kw) { readBool(v, b.def.bullet, kw); }},
              {"gravity_scale", [&](const json& v, const Where& kw) { readFloat(v, b.def.gravityScale, kw); }},
              {"linear_damping", [&](const json& v, const Where& kw) { readFloat(v, b.def.linearDamping, kw); }}});
}

// --- Colliders -----------------------------------------------------------------------------

void SceneBuilder::readColliders(const json& j, std::vector<physics::Collider>& out, const Where& w) {
    if (!j.is_array()) return wrongType(j, "list of colliders", w);
    for (std::size_t i = 0; i < j.size(); ++i) {
        physics::Collider c;
        // One unusable collider is dropped and the others are kept. Problems are numbered by the
        // place in the file, which may differ from the place in `out`.
        if (readCollider(j[i], c, w.index(i))) out.push_back(std::move(c));
    }
}

// False when the collider cannot be handed to physics (its problem is reported).
bool SceneBuilder::readCollider(const json& j, physics::Collider& c, const Where& w) {
    if (!j.is_object()) {
        wrongType(j, "object", w);
        return false;
    }
    using K = physics::Shape::Kind;
    // Falls to false, and stays there, when a value that decides the shape (shape, size, radius,
    // points) cannot be read. The other values, such as friction or offset, are reported too but
    // leave their default in place, and the collider is still used.
    bool usable = true;
    auto number = [&](float& target) { return [&](const json& v, const Where& kw) { readFloat(v, target, kw); }; };
    auto flag = [&](bool& target) { return [&](const json& v, const Where& kw) { readBool(v, target, kw); }; };
    readKeys(j, w,
             {{"shape",
               [&](const json& v, const Where& kw) {
                   // The new value is read before `usable` is looked at, so an earlier failure
                   // does not keep this one from being checked and reported.
                   usable =
                       readEnum(v, c.shape.kind,
                                {{"box", K::Box}, {"circle", K::Circle}, {"polygon", K::Polygon}, {"chain", K::Chain}},
                                kw) &&
                       usable;
               }},
              {"size", [&](const json& v, const Where& kw) { usable = readVec2(v, c.shape.size, kw) && usable; }},
              {"radius", [&](const json& v, const Where& kw) { usable = readFloat(v, c.shape.radius, kw) && usable; }},
              {"offset", [&](const json& v, const Where& kw) { readVec2(v, c.shape.offset, kw); }},
              {"angle", number(c.shape.angleDeg)},
              {"points",
               [&](const json& v, const Where& kw) {
                   if (!v.is_array()) {
                       wrongType(v, "list of points [x, y]", kw);
                       usable = false;
                       return;
                   }
                   std::vector<physics::Vec2> points(v.size());
                   // A bad point leaves a default entry in the list, but the collider is then
                   // marked unusable, so that filler never reaches physics. The loop still checks
                   // the points after it.
                   for (std::size_t i = 0; i < v.size(); ++i) usable = readVec2(v[i], points[i], kw.index(i)) && usable;
                   c.shape.points = std::move(points);
               }},
              {"loop", flag(c.shape.loop)},
              {"friction", number(c.friction)},
              {"restitution", number(c.restitution)},
              {"density", number(c.density)},
              {"sensor", flag(c.sensor)}});
    // The shape is checked after all keys, since "shape" may be read after "size" or "points". It
    // is skipped when a value has already failed: "size": "big" would otherwise be reported a
    // second time as a box without a positive size.
    return usable && checkColliderShape(c.shape, w);
}

bool SceneBuilder::checkColliderShape(const physics::Shape& s, const Where& w) {
    using K = physics::Shape::Kind;
    const std::size_t n = s.points.size();
    // Looks at nothing but the values that the chosen kind needs, so a radius on a box is no
    // problem. When "shape" is left out, the kind is the default of the Shape.
    switch (s.kind) {
        case K::Box:
            if (s.size.x > 0 && s.size.y > 0) return true;
            report(w.at("size"), "bad collider: a box needs a positive width and height");
            return false;
        case K::Circle:
            if (s.radius > 0) return true;
            report(w.at("radius"), "bad collider: a circle needs a radius above 0");
            return false;
        case K::Polygon:
            if (n >= 3 && n <= 8) return true;
            report(w.at("points"), "bad collider: a polygon needs 3 to 8 points, got " + std::to_string(n));
            return false;
        case K::Chain:
            // An open chain needs two points for its one segment, a closed one needs three. Two
            // points with "loop" set fail the second half of the test and get the message for
            // closed chains.
            if (n >= 2 && (!s.loop || n >= 3)) return true;
            report(w.at("points"),
                   std::string("bad collider: ") +
                       (s.loop ? "a closed chain needs at least 3 points" : "a chain needs at least 2 points") +
                       ", got " + std::to_string(n));
            return false;
    }
    return false;
}

// --- Behaviours and their fields -----------------------------------------------------------

void SceneBuilder::readBehaviours(SceneObject& obj, const json& j, const Where& w) {
    if (!j.is_array()) return wrongType(j, "list of behaviours", w);
    // The order of the list is the order in which the object holds its behaviours, and so decides
    // which one find() returns when several match.
    for (std::size_t i = 0; i < j.size(); ++i) readBehaviour(obj, j[i], w.index(i));
}

void SceneBuilder::readBehaviour(SceneObject& obj, const json& j, const Where& w) {
    if (!j.is_object()) return wrongType(j, "object {\"class\": name, \"fields\": {...}}", w);
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Checked by hand instead of through readKeys, because the class must be known before a
        // field can be read, whichever of the two keys comes first in the document.
        if (it.key() != "class" && it.key() != "fields") report(w.at(it.key()), "unknown key '" + it.key() + "'");
    }
    const ClassInfo* cls = nullptr;
    auto c = j.find("class");
    if (c == j.end()) {
        report(w.at("class"), "missing behaviour class");
    } else if (!c->is_string()) {
        wrongType(*c, "class name", w.at("class"));
    } else {
        const auto& name = c->get_ref<const std::string&>();
        auto found = registry_.classes().find(name);
        // A name registered with a null entry is treated like one that is not registered.
        if (found == registry_.classes().end() || !found->second) {
            report(w.at("class"), "unknown behaviour class '" + name + "'");
        } else {
            cls = found->second.get();
        }
    }
    // Without a class there is no list of fields to check against, so the fields are not looked at
    // and the object goes without this behaviour.
    if (!cls || !cls->create) return;
    std::unique_ptr<Behaviour> b = cls->create();
    if (!b) return;
    b->object_ = &obj;
    b->class_ = cls;

    auto fields = j.find("fields");
    if (fields != j.end() && !fields->is_object()) {
        wrongType(*fields, "object of fields", w.at("fields"));
    } else if (fields != j.end()) {
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            // The key "fields" is left out of the place on purpose: problems read
            // "behaviours[0].Elements", the form that Problem describes.
            const Where fw = w.at(it.key());
            const FieldInfo* f = nullptr;
            for (const FieldInfo& candidate : cls->fields) {
                if (candidate.name == it.key()) f = &candidate;
            }
            if (!f) {
                report(fw, "class '" + cls->name + "' has no field '" + it.key() + "'");
            } else if (!f->isPublic) {
                report(fw,
                       "field '" + it.key() + "' of class '" + cls->name + "' is private: scene data cannot set it");
            } else {
                // A field that cannot be read keeps the value the class gave it on creation, and
                // the loop goes on with the next one.
                setField(*b, *f, it.value(), fw);
            }
        }
    }
    // The behaviour is added even if some of its fields had problems. Moving the unique_ptr does
    // not move the behaviour itself, so the slots queued for its Ref fields stay valid, also when
    // behaviours_ grows.
    obj.behaviours_.push_back(std::move(b));
}

// Writes one field through the untyped address that its FieldInfo gives. The casts are unchecked:
// T must be the field's real type, or its element type when f.array is set and the field is a
// std::vector<T>. The pairing of kinds and types in setField is what guarantees this, so a new
// kind has to be added there with exactly the type its fields have.
template <class T, class Read>
void SceneBuilder::setFieldAs(Behaviour& b, const FieldInfo& f, const json& v, const Where& w,
                              std::string_view expected, Read read) {
    void* target = f.address ? f.address(b) : nullptr;
    if (!target) return;
    if (!f.array) {
        read(v, *static_cast<T*>(target), w);
        return;
    }
    if (!v.is_array()) return wrongType(v, "list of " + std::string(expected), w);
    // Sized once, before any element is read: object paths keep pointers to the elements.
    auto& list = *static_cast<std::vector<T>*>(target);
    // Replaces whatever the class had put in the list, and [] empties it. A bad element keeps its
    // place with the value T{}, so the later ones do not shift: for integers, [1, "x", 3] gives 1,
    // 0, 3 and a problem at [1].
    list.assign(v.size(), T{});
    for (std::size_t i = 0; i < v.size(); ++i) {
        if constexpr (std::is_same_v<T, bool>) {  // std::vector<bool> hands out proxies, not bool&
            bool value = false;
            read(v[i], value, w.index(i));
            list[i] = value;
        } else {
            read(v[i], list[i], w.index(i));
        }
    }
}

void SceneBuilder::setField(Behaviour& b, const FieldInfo& f, const json& v, const Where& w) {
    // Wraps a reader in a callable that fits setFieldAs. Its `auto& out` takes on the type of the
    // field, so the one wrapper serves readers with different targets. readVec3 takes an extra
    // argument for a missing z and therefore gets a lambda of its own below.
    auto as = [this](auto member) {
        return [this, member](const json& j, auto& out, const Where& ew) { return (this->*member)(j, out, ew); };
    };
    switch (f.kind) {
        case FieldKind::Int:
            return setFieldAs<int>(b, f, v, w, "integers", as(&SceneBuilder::readInt));
        case FieldKind::Float:
            return setFieldAs<float>(b, f, v, w, "numbers", as(&SceneBuilder::readFloat));
        case FieldKind::Bool:
            return setFieldAs<bool>(b, f, v, w, "booleans", as(&SceneBuilder::readBool));
        case FieldKind::Text:
            return setFieldAs<std::string>(b, f, v, w, "strings", as(&SceneBuilder::readText));
        case FieldKind::Color:
            return setFieldAs<Color>(b, f, v, w, "colours", as(&SceneBuilder::readColor));
        case FieldKind::Vec3:
            return setFieldAs<Vec3>(b, f, v, w, "vectors", [this](const json& j, Vec3& out, const Where& ew) {
                return readVec3(j, out, 0, ew);
            });
        case FieldKind::Object:
            // Object and template fields are not filled in here unless they are null: their
            // readers queue the slot for resolveReferences.
            return setFieldAs<Ref>(b, f, v, w, "object paths", as(&SceneBuilder::readObjectRef));
        case FieldKind::Template:
            return setFieldAs<Template>(
                b, f, v, w, "template names",
                [this](const json& j, Template& out, const Where& ew) { return readTemplateRef(j, out, ew); });
        case FieldKind::Picture:
            return setFieldAs<PictureRef>(b, f, v, w, "picture names", as(&SceneBuilder::readPicture));
        case FieldKind::Clip:
            return setFieldAs<ClipRef>(b, f, v, w, "clip names", as(&SceneBuilder::readClip));
    }
}

// --- References ----------------------------------------------------------------------------

bool SceneBuilder::readPicture(const json& j, PictureRef& out, const Where& w) {
    // Null is a valid value that clears the reference, which lets scene data undo a default. An
    // unknown name, in contrast, is reported and leaves `out` unchanged.
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (!j.is_string()) {
        wrongType(j, "picture name or null", w);
        return false;
    }
    const auto& name = j.get_ref<const std::string&>();
    auto it = assets_.pictures.find(name);
    if (it == assets_.pictures.end()) {
        report(w, "no picture named '" + name + "'");
        return false;
    }
    // Points at the entry inside assets_ instead of copying it, so the assets have to outlive the
    // objects built here.
    out.picture = &it->second;
    return true;
}

bool SceneBuilder::readClip(const json& j, ClipRef& out, const Where& w) {
    // Follows the same rules as readPicture: null clears, an unknown name changes nothing, and the
    // result points into assets_.
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (!j.is_string()) {
        wrongType(j, "clip name or null", w);
        return false;
    }
    const auto& name = j.get_ref<const std::string&>();
    auto it = assets_.clips.find(name);
    if (it == assets_.clips.end()) {
        report(w, "no clip named '" + name + "'");
        return false;
    }
    out.clip = &it->second;
    return true;
}

// Takes null, a path within the file as a string, or {"template": name}. True means that the value
// has a valid form: whether the path or template exists comes out in resolveReferences.
bool SceneBuilder::readObjectRef(const json& j, Ref& slot, const Where& w) {
    if (j.is_null()) {
        slot = Ref();
        return true;
    }
    if (j.is_string()) {
        // The path and the place are stored as strings of their own, because the JSON and the
        // Where need not be around any more when the reference is resolved.
        pendingPaths_.push_back({&slot, j.get<std::string>(), std::string(w.object), w.field()});
        return true;
    }
    auto t = j.is_object() ? j.find("template") : j.end();
    // The size test refuses extra keys beside "template", which would otherwise be ignored without
    // a word. The tests run from left to right, so `t` is not dereferenced unless it was found.
    if (j.is_object() && j.size() == 1 && t != j.end() && t->is_string()) {
        pendingTemplates_.push_back({&slot, t->get<std::string>(), std::string(w.object), w.field()});
        return true;
    }
    wrongType(j, "object path, {\"template\": name} or null", w);
    return false;
}

bool SceneBuilder::readTemplateRef(const json& j, Ref& slot, const Where& w) {
    if (j.is_null()) {
        slot = Ref();
        return true;
    }
    // A bare string is a template name here, while in readObjectRef it is an object path: the same
    // "Coin" means different things depending on the kind of the field.
    if (!j.is_string()) {
        wrongType(j, "template name or null", w);
        return false;
    }
    pendingTemplates_.push_back({&slot, j.get<std::string>(), std::string(w.object), w.field()});
    return true;
}

}  // namespace engine
