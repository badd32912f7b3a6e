/*
 * Looks up fields, handlers and registered classes by name, turns a message's argument into the
 * type its handler takes, and copies public field values between two behaviours. Values move
 * through FieldInfo::address, which gives an untyped pointer into the object; the field's kind and
 * array flag choose the type it is cast back to, so they must match the member. A behaviour's
 * removal is only marked here, and the engine carries it out at the end of a frame.
 */
#include "engine/core/Behaviour.h"

#include <cmath>

#include "engine/core/Engine.h"

namespace engine {

// The result points into the fields vector, so adding a field later may invalidate it.
const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const auto& f : fields) {
        if (f.name == n) return &f;
    }
    return nullptr;
}

// Replacing keeps the entry's position. The hash is compared first as a cheap filter, and the text
// then settles two names with the same hash.
void ClassInfo::setHandler(std::string_view message, HandlerInfo info) {
    const std::uint64_t key = NameTable::hash(message);
    for (Handler& h : handlers_) {
        if (h.key == key && h.message == message) {
            h.info = info;
            return;
        }
    }
    handlers_.push_back({key, std::string(message), info});
}

const ClassInfo* Registry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.get();
}

// Message arguments convert between integers and floats; a missing argument reads as zero.
int messageArgInt(const MessageArg& a) {
    if (const int* i = std::get_if<int>(&a)) return *i;
    if (const float* f = std::get_if<float>(&a)) {
        // Converting a float outside int's range is undefined, so NaN, infinities and magnitudes
        // above 2.0e9 (just inside 2147483647) stop here. The cast drops the fraction: 2.9 gives 2
        // and -2.9 gives -2.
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
    // Repeated calls change nothing. The engine's flag lets endOfFrame skip its scan of behaviours
    // when none was marked.
    if (!removeMarked_) {
        removeMarked_ = true;
        if (engine_) engine_->removalsPending_ = true;
    }
}

// --- Copying fields ---------------------------------------------------------------------

namespace {

template <class T>
void copyAs(Behaviour& from, Behaviour& to, const FieldInfo& f) {
    void* src = f.address(from);
    void* dst = f.address(to);
    if (!src || !dst || src == dst) return;
    if (f.array) {
        *static_cast<std::vector<T>*>(dst) = *static_cast<const std::vector<T>*>(src);
    } else {
        *static_cast<T*>(dst) = *static_cast<const T*>(src);
    }
}

void copyObjectField(Behaviour& from, Behaviour& to, const FieldInfo& f, FunctionRef<Ref(const Ref&)> remap) {
    void* src = f.address(from);
    void* dst = f.address(to);
    if (!src || !dst) return;
    if (f.array) {
        const auto& in = *static_cast<const std::vector<Ref>*>(src);
        // Filled apart and moved in at the end, so the target list is untouched until every
        // reference is mapped.
        std::vector<Ref> out;
        out.reserve(in.size());
        for (const Ref& r : in) out.push_back(remap(r));
        *static_cast<std::vector<Ref>*>(dst) = std::move(out);
    } else {
        *static_cast<Ref*>(dst) = remap(*static_cast<const Ref*>(src));
    }
}

}  // namespace

void copyField(Behaviour& from, Behaviour& to, const FieldInfo& f, FunctionRef<Ref(const Ref&)> remap) {
    // A copy's private fields start from the class's own initial values, like a fresh one.
    if (!f.isPublic || !f.address) return;
    switch (f.kind) {
        case FieldKind::Int:
            return copyAs<int>(from, to, f);
        case FieldKind::Float:
            return copyAs<float>(from, to, f);
        case FieldKind::Bool:
            return copyAs<bool>(from, to, f);
        case FieldKind::Text:
            return copyAs<std::string>(from, to, f);
        case FieldKind::Color:
            return copyAs<Color>(from, to, f);
        case FieldKind::Vec3:
            return copyAs<Vec3>(from, to, f);
        case FieldKind::Object:
            return copyObjectField(from, to, f, remap);
        // Template references keep pointing at the stored template, never into the copy.
        case FieldKind::Template:
            return copyAs<Template>(from, to, f);
        case FieldKind::Picture:
            return copyAs<PictureRef>(from, to, f);
        case FieldKind::Clip:
            return copyAs<ClipRef>(from, to, f);
    }
}

}  // namespace engine
