#pragma once
// Weak handles to scene objects, and the one "missing object" stop.
//
// A Ref becomes empty once the destruction of its object has taken effect. Using an empty
// Ref (operator-> or operator*) throws MissingObject. The engine catches MissingObject around
// every creation, start, frame tick, contact and message-handler call, so a step that uses a
// missing object ends at that point and the next frame runs as usual. Out-of-range indices,
// numbers that do not parse and missing parts or behaviours raise the same stop.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class SceneObject;

struct MissingObject : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raises the missing-object stop with a short description of what was missing.
[[noreturn]] void missing(std::string_view what);

class Ref {
public:
    Ref() = default;
    Ref(SceneObject* object);  // NOLINT(google-explicit-constructor): handles convert freely
    Ref(SceneObject& object) : Ref(&object) {}  // NOLINT(google-explicit-constructor)

    // The object, or nullptr once it is gone.
    SceneObject* get() const { return ptr_.lock().get(); }
    SceneObject& operator*() const { return deref(); }
    SceneObject* operator->() const { return &deref(); }
    explicit operator bool() const { return !ptr_.expired(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }

private:
    SceneObject& deref() const;
    std::weak_ptr<SceneObject> ptr_;
};

// A reference to a template: a stored object tree that spawning copies. In scene data it is
// given by the template's name.
struct Template : Ref {
    using Ref::Ref;
    Template() = default;
    Template(const Ref& r) : Ref(r) {}  // NOLINT(google-explicit-constructor)
};

}  // namespace engine
