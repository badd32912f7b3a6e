// The memory store: a sorted map that ends with the process.
#include "engine/store/Store.h"

#include <map>
#include <mutex>

namespace engine {

namespace {

class MemoryStore final : public Store {
public:
    std::int32_t getInt(std::string_view key) override {
        std::lock_guard lock(mutex_);
        // The map's transparent comparison lets find() take the view without building a string.
        auto it = values_.find(key);
        if (it == values_.end()) return 0;
        // A value of the other type reads as the default, not converted: after setText("k", "7"),
        // getInt("k") gives 0.
        const auto* v = std::get_if<std::int32_t>(&it->second);
        return v ? *v : 0;
    }

    void setInt(std::string_view key, std::int32_t value) override {
        std::lock_guard lock(mutex_);
        put(key, Value{value});
    }

    std::string getText(std::string_view key) override {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) return {};
        const auto* v = std::get_if<std::string>(&it->second);
        return v ? *v : std::string{};
    }

    void setText(std::string_view key, std::string_view value) override {
        std::lock_guard lock(mutex_);
        put(key, Value{std::string(value)});
    }

    std::vector<std::pair<std::string, Value>> entries() override {
        std::lock_guard lock(mutex_);
        // A copy made under the lock, in key order; later writes do not change it.
        return {values_.begin(), values_.end()};
    }

    bool isMemory() const override { return true; }
    // Nothing it keeps can fail to be saved: it has nothing to tell.
    void setNotices(Notices /*notices*/) override {}

    std::vector<std::pair<std::string, std::string>> replays() override {
        std::lock_guard lock(mutex_);
        return {replays_.begin(), replays_.end()};
    }
    void keepReplay(std::string_view name, std::string_view code) override {
        std::lock_guard lock(mutex_);
        replays_.insert_or_assign(std::string(name), std::string(code));
    }
    void dropReplay(std::string_view name) override {
        std::lock_guard lock(mutex_);
        if (auto it = replays_.find(name); it != replays_.end()) replays_.erase(it);
    }

private:
    // The caller must hold mutex_; locking it again here would deadlock, as std::mutex is not
    // recursive.
    void put(std::string_view key, Value value) {
        auto it = values_.find(key);
        if (it == values_.end()) {
            values_.emplace(std::string(key), std::move(value));
        } else {
            // Replaces the type along with the value, so a key never holds both an integer and a
            // text.
            it->second = std::move(value);
        }
    }

    std::mutex mutex_;
    // std::less<> compares std::string as unsigned bytes (char_traits<char>), the same order
    // as SQLite's BINARY collation used by the file store.
    std::map<std::string, Value, std::less<>> values_;
    std::map<std::string, std::string, std::less<>> replays_;
};

}  // namespace

std::unique_ptr<Store> makeMemoryStore() { return std::make_unique<MemoryStore>(); }

}  // namespace engine
