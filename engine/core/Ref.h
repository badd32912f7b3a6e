#pragma once
// Weak handles to scene objects, and the one "missing object" stop.
//
// A Ref becomes empty once the destruction of its object has taken effect. Using an empty
// Ref (operator-> or operator*) throws MissingObject. The engine catches MissingObject around
// every creation, start, frame tick, contact and message-handler call, so a step that uses a
// missing object ends at that point and the next frame runs as usual. Out-of-range indices,
// numbers that do not parse and missing parts or behaviours raise the same stop.
#include <cstdint>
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

// The shared cell through which handles learn that their object is gone. Counted without
// atomics: references live on the frame loop only (never hand one to another thread).
struct Liveness {
    SceneObject* object;
    std::uint32_t refs;
};

class Ref {
public:
    Ref() = default;
    Ref(SceneObject* object);                   // NOLINT(google-explicit-constructor): handles convert freely
    Ref(SceneObject& object) : Ref(&object) {}  // NOLINT(google-explicit-constructor)
    // A handle through the object's cell (SceneObject::liveness()): the same, made inline.
    explicit Ref(Liveness* cell) noexcept : cell_(cell) {
        if (cell_) ++cell_->refs;
    }
    Ref(const Ref& o) noexcept : cell_(o.cell_) {
        if (cell_) ++cell_->refs;
    }
    Ref(Ref&& o) noexcept : cell_(o.cell_) { o.cell_ = nullptr; }
    Ref& operator=(const Ref& o) noexcept {
        if (this == &o) return *this;
        if (o.cell_) ++o.cell_->refs;
        release();
        cell_ = o.cell_;
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            release();
            cell_ = o.cell_;
            o.cell_ = nullptr;
        }
        return *this;
    }
    ~Ref() { release(); }

    // The object, or nullptr once it is gone.
    SceneObject* get() const { return cell_ ? cell_->object : nullptr; }
    SceneObject& operator*() const { return deref(); }
    SceneObject* operator->() const { return &deref(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }

private:
    SceneObject& deref() const {
        SceneObject* o = get();
        if (!o) missing("object (empty reference)");
        return *o;
    }
    void release() noexcept {
        if (cell_ && --cell_->refs == 0 && !cell_->object) delete cell_;
        cell_ = nullptr;
    }
    Liveness* cell_ = nullptr;
};

// A reference to a template: a stored object tree that spawning copies. In scene data it is
// given by the template's name.
struct Template : Ref {
    using Ref::Ref;
    Template() = default;
    Template(const Ref& r) : Ref(r) {}  // NOLINT(google-explicit-constructor)
};

}  // namespace engine
