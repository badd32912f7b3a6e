// The page's localStorage as the store's storage, and engine::openStore for the browser: the
// store "path" names the localStorage entry. Web Locks, where the page has them (a secure
// context), keep two tabs from saving at the same moment. The JavaScript side is page.js's.
#include <emscripten.h>

#include <chrono>
#include <map>
#include <random>

#include "engine/store/Store.h"
#include "web/WebHost.h"
#include "web/WebStore.h"

// The bodies below are JavaScript: the C++ formatter keeps out.
// clang-format off

// Reading localStorage throws where the browser blocks it (storage turned off for the site). A
// full storage still reads: only a write would be refused.
EM_JS(int, js_storage_available, (), {
    try {
        window.localStorage.getItem("");
        return 1;
    } catch (e) {
        return 0;
    }
});

// The entry's text (page.js: as the module can take it), kept for js_storage_read; its length
// in UTF-8 bytes, -1 when there is none.
EM_JS(int, js_storage_length, (const char* key), {
    const v = window.flipwallStorageText(UTF8ToString(key));
    Module["storageText"] = v;
    return v === null ? -1 : lengthBytesUTF8(v);
});

EM_JS(void, js_storage_read, (char* out, int capacity), {
    stringToUTF8(Module["storageText"] || "", out, capacity);
    Module["storageText"] = null;
});

EM_JS(int, js_storage_write, (const char* key, const char* value, int length), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value, length));
        return 1;
    } catch (e) {
        return 0;
    }
});

// How many storage events the page has seen: changes that other tabs made (page.js counts them).
EM_JS(double, js_storage_changes, (), {
    return window.flipwallStorageChanges || 0;
});

EM_JS(int, js_has_locks, (), {
    return window.flipwallStorageLocks ? 1 : 0;
});

// Runs the waiting work `ticket` (flipwall_store_locked) once the page holds the lock `name`.
EM_JS(void, js_storage_lock, (const char* name, int ticket), {
    window.flipwallStorageLock(UTF8ToString(name), ticket);
});

// clang-format on

namespace web {

namespace {

class LocalStorage final : public Storage {
public:
    bool available() override { return js_storage_available() != 0; }
    std::optional<std::string> get(const std::string& key) override {
        const int n = js_storage_length(key.c_str());
        if (n < 0) return std::nullopt;
        std::string out(static_cast<std::size_t>(n) + 1, '\0');
        js_storage_read(out.data(), n + 1);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    bool set(const std::string& key, const std::string& value) override {
        return js_storage_write(key.c_str(), value.data(), static_cast<int>(value.size())) != 0;
    }
    unsigned long changesElsewhere() override { return static_cast<unsigned long>(js_storage_changes()); }
    void whileLocked(const std::string& name, std::function<void()> work) override {
        if (js_has_locks() == 0) {
            work();
            return;
        }
        const int ticket = nextTicket_++;
        waiting_.emplace(ticket, std::move(work));
        js_storage_lock(name.c_str(), ticket);
    }
    void whenLeaving(std::function<void()> saveNow) override { leaving_ = std::move(saveNow); }
    std::string tabName() override {
        std::random_device random;
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string name;
        for (int i = 0; i < 12; ++i) name += kDigits[random() % 36];
        return name;
    }
    std::int64_t nowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void locked(int ticket) {
        auto it = waiting_.find(ticket);
        if (it == waiting_.end()) return;
        std::function<void()> work = std::move(it->second);
        waiting_.erase(it);
        work();
    }
    void leaving() {
        if (leaving_) leaving_();
    }

private:
    std::map<int, std::function<void()>> waiting_;  // work waiting for the lock, by ticket
    int nextTicket_ = 1;
    std::function<void()> leaving_;
};

LocalStorage& localStorage() {
    static LocalStorage storage;
    return storage;
}

}  // namespace

Storage& pageStorage() { return localStorage(); }

}  // namespace web

extern "C" {

// The page holds the store's lock: the work of that ticket runs now.
EMSCRIPTEN_KEEPALIVE void flipwall_store_locked(int ticket) { web::localStorage().locked(ticket); }

// The page is going (page.js, at pagehide): what waits for the lock is saved without it.
EMSCRIPTEN_KEEPALIVE void flipwall_store_leaving() { web::localStorage().leaving(); }
}

namespace engine {

// The page's entry is the page's alone (its origin's storage): it carries no owner's mark, and
// the crash tests' fault injection is the desktop's; the owner's merge rule is the page's.
std::unique_ptr<Store> openStore(const std::string& path, const StoreOwner& owner, Sink& diag) {
    if (path == ":memory:") return makeMemoryStore();
    return web::openWebStore(web::localStorage(), path, web::localStamp(), owner.merge, diag);
}

}  // namespace engine
