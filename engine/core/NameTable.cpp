/*
 * Adds names to a hash table whose slots point into a list of entries.
 */
#include "engine/core/NameTable.h"

namespace engine {

NameTable::Id NameTable::intern(std::string_view name) {
    // Growing moves the slots, so it must precede slotOf, whose probe needs an empty slot to end.
    // With 32 entries and 64 slots, 2 * 33 exceeds 64.
    if (2 * (entries_.size() + 1) > slots_.size()) grow();
    const std::uint64_t h = hash(name);
    const std::size_t i = slotOf(name, h);
    if (slots_[i] != 0) return slots_[i] - 1;
    entries_.push_back({h, std::string(name)});
    slots_[i] = static_cast<Id>(entries_.size());
    return slots_[i] - 1;
}

void NameTable::grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    // The stored hashes suffice, as the entries are already distinct.
    for (std::size_t id = 0; id < entries_.size(); ++id) {
        std::size_t i = entries_[id].hash & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = static_cast<Id>(id + 1);
    }
}

}  // namespace engine
