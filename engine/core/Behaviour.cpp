/*
 * Looks up behaviour classes and their fields by name, stores message handlers and converts
 * message arguments to the type a handler takes. The handlers wrapped by ClassBuilder go through
 * the messageArg functions, which leave by missing() when a numeric conversion can't be made.
 * Removal of a behaviour is just marked here; the engine acts on the mark at the end of the frame.
 */
#include "engine/core/Behaviour.h"

#include <cmath>

#include "engine/core/Engine.h"

namespace engine {

const char* fieldKindName(FieldKind k) {
    switch (k) {
        case FieldKind::Int:
            return "integer";
        case FieldKind::Float:
            return "float";
        case FieldKind::Bool:
            return "bool";
        case FieldKind::Text:
            return "text";
        case FieldKind::Color:
            return "colour";
        case FieldKind::Vec3:
            return "vector";
        case FieldKind::Object:
            return "object";
        case FieldKind::Template:
            return "template";
        case FieldKind::Picture:
            return "picture";
        case FieldKind::Clip:
            return "clip";
    }
    return "?";
}

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const auto& f : fields) {
        if (f.name == n) return &f;
    }
    return nullptr;
}

void ClassInfo::setHandler(std::string message, HandlerInfo info) {
    // The hash is compared first, and the full name decides when two names share a hash. Replacing
    // in place keeps one entry per message.
    const std::uint64_t key = NameTable::hash(message);
    for (Handler& h : handlers_) {
        if (h.key == key && h.message == message) {
            h.info = info;
            return;
        }
    }
    handlers_.push_back({key, std::move(message), info});
}

const ClassInfo* Registry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.get();
}

// Message arguments convert between integers and floats; a missing argument reads as zero.
int messageArgInt(const MessageArg& a) {
    if (const int* i = std::get_if<int>(&a)) return *i;
    if (const float* f = std::get_if<float>(&a)) {
        // The range is checked before the cast because converting a float outside int's range is
        // undefined. The cast cuts toward zero: 2.9 gives 2, -2.9 gives -2.
        if (!std::isfinite(*f) || std::fabs(*f) > 2.0e9f) missing("integer argument");
        return static_cast<int>(*f);
    }
    if (std::holds_alternative<Ref>(a)) missing("integer argument (got an object)");
    return 0;
}

float messageArgFloat(const MessageArg& a) {
    if (const float* f = std::get_if<float>(&a)) return *f;
    if (const int* i = std::get_if<int>(&a)) return static_cast<float>(*i);
    if (std::holds_alternative<Ref>(a)) missing("float argument (got an object)");
    return 0;
}

Ref messageArgRef(const MessageArg& a) {
    if (const Ref* r = std::get_if<Ref>(&a)) return *r;
    return {};
}

void Behaviour::remove() {
    if (!removeMarked_) {
        // A repeated call does nothing. The engine's flag spares endOfFrame a scan when no
        // behaviour was removed.
        removeMarked_ = true;
        if (engine_) engine_->removalsPending_ = true;
    }
}

}  // namespace engine
