#pragma once
// Behaviours (script components) and the per-class declarations of their public fields and
// message handlers.
//
// Lifecycle, fixed for every behaviour:
// - Creation (awake): on a scene load or a spawn, every object of the new tree is built, its
//   fields set and its references resolved first; then the creation calls run in hierarchy
//   order. A behaviour attached at run time is created at once, with its public fields at
//   zero (scene data applies only to behaviours that a scene or template places). A call or
//   message may reach a behaviour before its creation has run; its fields then hold the
//   scene's values.
// - Start: once, before the behaviour's first frame tick, in the "pending starts" phase of
//   the frame. A behaviour created during a frame starts on the next frame. A start that was
//   ended by the missing-object stop counts as done.
// - Frame tick: once per frame while its object is active in the hierarchy.
// - Contact: when a 2D collision of its object's collider begins, with the other collider's
//   own object.
// Removing a behaviour takes effect at the end of the frame; until then it still runs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Function.h"
#include "engine/core/Math.h"
#include "engine/core/NameTable.h"
#include "engine/core/Ref.h"

namespace engine {

class Engine;
class SceneObject;
class Behaviour;

// --- Field declarations ----------------------------------------------------------------

enum class FieldKind { Int, Float, Bool, Text, Color, Vec3, Object, Template, Picture, Clip };

struct FieldInfo {
    std::string name;
    FieldKind kind;
    bool array = false;
    bool isPublic = true;                      // public fields come from scene data and are copied by spawning
    bool spawnedUnasked = false;               // a template the class spawns from creation or frame calls
    SmallFunction<void*(Behaviour&)> address;  // points at a T or a std::vector<T>
};

// Copies the value of a public field from one behaviour to another of the same class (a
// spawn's copy); private fields are left as the class starts them. Object references are
// passed through `remap` (original object -> object of the copy).
void copyField(Behaviour& from, Behaviour& to, const FieldInfo& f, FunctionRef<Ref(const Ref&)> remap);

template <class M>
struct FieldTraits;
#define ENGINE_FIELD_KIND(T, K)                         \
    template <>                                         \
    struct FieldTraits<T> {                             \
        static constexpr FieldKind kind = FieldKind::K; \
    };
ENGINE_FIELD_KIND(int, Int)
ENGINE_FIELD_KIND(float, Float)
ENGINE_FIELD_KIND(bool, Bool)
ENGINE_FIELD_KIND(std::string, Text)
ENGINE_FIELD_KIND(Color, Color)
ENGINE_FIELD_KIND(Vec3, Vec3)
ENGINE_FIELD_KIND(Ref, Object)
ENGINE_FIELD_KIND(Template, Template)
ENGINE_FIELD_KIND(PictureRef, Picture)
ENGINE_FIELD_KIND(ClipRef, Clip)
#undef ENGINE_FIELD_KIND

template <class M>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {
    using element = E;
};

// --- Messages ------------------------------------------------------------------------------

// A message argument: nothing, an integer, a float or a scene object.
using MessageArg = std::variant<std::monostate, int, float, Ref>;

struct HandlerInfo {
    SmallFunction<void(Behaviour&, const MessageArg&)> call;
};

// --- Classes ---------------------------------------------------------------------------

struct ClassInfo {
    std::string name;  // any UTF-8 text, spaces and Cyrillic included
    SmallFunction<std::unique_ptr<Behaviour>()> create;
    std::vector<FieldInfo> fields;

    const FieldInfo* field(std::string_view n) const;
    // The handler of a message, or nullptr.
    const HandlerInfo* handler(std::string_view n) const { return handler(n, NameTable::hash(n)); }
    // The same with the message's key (NameTable::hash of its name) worked out by the caller,
    // once for a whole broadcast: a class without the handler answers by comparing keys.
    const HandlerInfo* handler(std::string_view n, std::uint64_t key) const {
        for (const Handler& h : handlers_) {
            if (h.key == key && NameTable::same(h.message, n)) return &h.info;
        }
        return nullptr;
    }
    // Adds or replaces the handler of a message.
    void setHandler(std::string_view message, HandlerInfo info);

private:
    struct Handler {
        std::uint64_t key;
        std::string message;
        HandlerInfo info;
    };
    std::vector<Handler> handlers_;
};

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // A public field: set from scene data, copied by spawning, shown by the scene dump.
    template <class M>
    ClassBuilder& field(std::string name, M T::*member) {
        return add(std::move(name), member, true);
    }
    // A private field: starts at the class's own initial value, shown by the scene dump.
    template <class M>
    ClassBuilder& hidden(std::string name, M T::*member) {
        return add(std::move(name), member, false);
    }
    // A public template field (or list of them) that the class spawns from its own creation or
    // frame calls, not only in answer to a contact or a message. The scene checks follow such
    // fields to find a template that would spawn itself, directly or through others, without end.
    template <class M>
    ClassBuilder& spawnedField(std::string name, M T::*member) {
        static_assert(std::is_same_v<M, Template> || std::is_same_v<M, std::vector<Template>>,
                      "spawnedField: a template or a list of templates");
        add(std::move(name), member, true);
        info_.fields.back().spawnedUnasked = true;
        return *this;
    }

    ClassBuilder& handler(std::string_view name, void (T::*fn)()) {
        info_.setHandler(name, {[fn](Behaviour& b, const MessageArg&) { (static_cast<T&>(b).*fn)(); }});
        return *this;
    }
    ClassBuilder& handler(std::string_view name, void (T::*fn)(int)) {
        info_.setHandler(name, {[fn](Behaviour& b, const MessageArg& a) { (static_cast<T&>(b).*fn)(argAsInt(a)); }});
        return *this;
    }
    ClassBuilder& handler(std::string_view name, void (T::*fn)(float)) {
        info_.setHandler(name, {[fn](Behaviour& b, const MessageArg& a) { (static_cast<T&>(b).*fn)(argAsFloat(a)); }});
        return *this;
    }
    ClassBuilder& handler(std::string_view name, void (T::*fn)(const Ref&)) {
        info_.setHandler(name, {[fn](Behaviour& b, const MessageArg& a) { (static_cast<T&>(b).*fn)(argAsRef(a)); }});
        return *this;
    }
    ClassBuilder& handler(std::string_view name, void (T::*fn)(Ref)) {
        info_.setHandler(name, {[fn](Behaviour& b, const MessageArg& a) { (static_cast<T&>(b).*fn)(argAsRef(a)); }});
        return *this;
    }

    static int argAsInt(const MessageArg& a);
    static float argAsFloat(const MessageArg& a);
    static Ref argAsRef(const MessageArg& a);

private:
    template <class M>
    ClassBuilder& add(std::string name, M T::*member, bool isPublic) {
        FieldInfo f;
        f.name = std::move(name);
        f.isPublic = isPublic;
        if constexpr (IsVector<M>::value) {
            f.kind = FieldTraits<typename IsVector<M>::element>::kind;
            f.array = true;
        } else {
            f.kind = FieldTraits<M>::kind;
        }
        f.address = [member](Behaviour& b) -> void* { return &(static_cast<T&>(b).*member); };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    ClassInfo& info_;
};

int messageArgInt(const MessageArg& a);
float messageArgFloat(const MessageArg& a);
Ref messageArgRef(const MessageArg& a);
template <class T>
int ClassBuilder<T>::argAsInt(const MessageArg& a) {
    return messageArgInt(a);
}
template <class T>
float ClassBuilder<T>::argAsFloat(const MessageArg& a) {
    return messageArgFloat(a);
}
template <class T>
Ref ClassBuilder<T>::argAsRef(const MessageArg& a) {
    return messageArgRef(a);
}

// All behaviour classes the scene data may name.
class Registry {
public:
    // Registers T under `name`; T provides `static void describe(ClassBuilder<T>&)`.
    template <class T>
    void add(std::string name) {
        auto info = std::make_unique<ClassInfo>();
        info->name = name;
        info->create = [] { return std::unique_ptr<Behaviour>(new T()); };
        ClassBuilder<T> builder(*info);
        T::describe(builder);
        byType_[typeKey<T>()] = info.get();
        classes_[std::move(name)] = std::move(info);
    }
    const ClassInfo* find(std::string_view name) const;
    template <class T>
    const ClassInfo* of() const {
        auto it = byType_.find(typeKey<T>());
        return it == byType_.end() ? nullptr : it->second;
    }
    const std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>>& classes() const { return classes_; }

private:
    template <class T>
    static const void* typeKey() {
        static const char key = 0;
        return &key;
    }
    std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes_;
    std::map<const void*, const ClassInfo*> byType_;
};

// --- The behaviour base class ----------------------------------------------------------

class Behaviour {
public:
    virtual ~Behaviour() = default;

    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void onContact(SceneObject& other) { (void)other; }

    SceneObject& object() const { return *object_; }
    Engine& engine() const { return *engine_; }
    const ClassInfo& classInfo() const { return *class_; }
    bool hasClass() const { return class_ != nullptr; }

    // Removes this behaviour from its object at the end of the frame.
    void remove();
    bool removePending() const { return removeMarked_; }
    bool started() const { return started_; }

private:
    friend class Engine;
    friend class SceneBuilder;
    SceneObject* object_ = nullptr;
    Engine* engine_ = nullptr;
    const ClassInfo* class_ = nullptr;
    std::int64_t createdFrame_ = -1;
    bool awoken_ = false;
    bool started_ = false;
    bool removeMarked_ = false;
    bool dead_ = false;
};

}  // namespace engine
