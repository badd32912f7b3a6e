#pragma once
// What a game hands its behaviours beside the scene: one shared object of each type (its
// configuration, its advertising SDK), put in by the game's definition and found by type. The
// engine knows none of these types; an engine's services are its game's (Session hands them
// over), so nothing of the kind lives in process-wide tables.
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Services {
public:
    // Puts `service` in, in place of any other of its type.
    template <class T>
    void put(std::shared_ptr<T> service) {
        for (auto& [key, held] : items_) {
            if (key == keyOf<T>()) {
                held = std::move(service);
                return;
            }
        }
        items_.emplace_back(keyOf<T>(), std::move(service));
    }
    // The service of that type, or null.
    template <class T>
    std::shared_ptr<T> find() const {
        for (const auto& [key, held] : items_) {
            if (key == keyOf<T>()) return std::static_pointer_cast<T>(held);
        }
        return nullptr;
    }

private:
    template <class T>
    static const void* keyOf() {
        static const char key = 0;
        return &key;
    }
    std::vector<std::pair<const void*, std::shared_ptr<void>>> items_;
};

}  // namespace engine
