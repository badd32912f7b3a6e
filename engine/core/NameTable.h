#pragma once
// Interned names: every distinct text a table is given gets a small number, its id, which
// stays the same for the table's life. The engine keeps its objects by the ids of their names
// and classes keep their message handlers by the names' hashes, so a look-up by name or a
// message's delivery costs one hash of a short text, and everything after it is indexing.
//
// Ids are dense (0, 1, 2, ... in the order the names were first seen) and never reused: an
// entry stays once made. The names come from scene data and code, a few hundred at most.
//
// A Name is a text that code looks up often (every frame): it keeps the id it has in the table
// that last looked it up, so a look-up with it skips the hashing. Like references, names
// belong to the frame loop's thread.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class NameTable;

class Name {
public:
    explicit Name(std::string text = {}) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    friend class NameTable;
    std::string text_;
    mutable std::uint64_t table_ = 0;  // the serial of the table `id_` belongs to; 0: none
    mutable std::uint32_t id_ = 0;
};

class NameTable {
public:
    using Id = std::uint32_t;
    static constexpr Id kNone = 0xFFFFFFFFu;

    NameTable() : serial_(++serials_) {}
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // The id of `name`, made now when the table has not seen it.
    Id intern(std::string_view name);
    Id intern(const Name& name) {
        if (name.table_ != serial_) {
            name.id_ = intern(name.text_);
            name.table_ = serial_;
        }
        return name.id_;
    }
    // The id of `name`, or kNone when the table has never seen it.
    Id find(std::string_view name) const {
        if (slots_.empty()) return kNone;
        const Id s = slots_[slotOf(name, hash(name))];
        return s == 0 ? kNone : s - 1;
    }
    const std::string& text(Id id) const { return entries_[id].text; }
    std::size_t size() const { return entries_.size(); }

    // The 64-bit hash a name is filed under (also the key of message handlers). Names are
    // short: a few whole-word loads, the last one overlapping its neighbour, no byte loop.
    static std::uint64_t hash(std::string_view name) {
        const char* p = name.data();
        const std::size_t n = name.size();
        std::uint64_t h = mix(n + 1);
        if (n >= 8) {
            for (std::size_t i = 0; i + 8 < n; i += 8) h = mix(h ^ load64(p + i));
            return mix(h ^ load64(p + n - 8));
        }
        std::uint64_t w = 0;
        if (n >= 4) {
            w = load32(p) << 32 | load32(p + n - 4);
        } else if (n > 0) {
            const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
            w = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
        }
        return mix(h ^ w);
    }
    // Whether two names are the same text, in the same whole-word loads.
    static bool same(std::string_view a, std::string_view b) {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        const char *p = a.data(), *q = b.data();
        if (n > 16 || n == 0) return n == 0 || std::memcmp(p, q, n) == 0;
        if (n >= 8) return load64(p) == load64(q) && load64(p + n - 8) == load64(q + n - 8);
        if (n >= 4) return load32(p) == load32(q) && load32(p + n - 4) == load32(q + n - 4);
        return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
    }

private:
    struct Entry {
        std::uint64_t hash;
        std::string text;
    };
    static std::uint64_t load64(const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static std::uint64_t load32(const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    static std::uint64_t mix(std::uint64_t x) {
        x *= 0x9E3779B97F4A7C15ull;
        return x ^ (x >> 32);
    }
    // The slot that holds `name`, or the empty slot where it would go.
    std::size_t slotOf(std::string_view name, std::uint64_t h) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Id s = slots_[i];
            if (s == 0) return i;
            const Entry& e = entries_[s - 1];
            if (e.hash == h && same(e.text, name)) return i;
        }
    }
    void grow();

    static inline std::atomic<std::uint64_t> serials_{0};
    const std::uint64_t serial_;
    std::vector<Entry> entries_;
    // Open addressing over entries_: 0 is an empty slot, otherwise the id + 1. A power of two
    // in size, never more than half full.
    std::vector<Id> slots_;
};

}  // namespace engine
