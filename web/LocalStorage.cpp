// The page's localStorage as the store's storage, and engine::openStore for the browser: the
// store "path" names the localStorage entry.
#include <emscripten.h>

#include "engine/store/Store.h"
#include "web/WebHost.h"
#include "web/WebStore.h"

namespace web {

namespace {

// Reading localStorage throws where the browser blocks it (storage turned off for the site).
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(int, js_storage_available, (), {
    try {
        const probe = "flipwall.probe";
        window.localStorage.setItem(probe, "1");
        window.localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// The entry's length in UTF-8 bytes, -1 when there is none.
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(int, js_storage_length, (const char* key), {
    try {
        const v = window.localStorage.getItem(UTF8ToString(key));
        return v === null ? -1 : lengthBytesUTF8(v);
    } catch (e) {
        return -1;
    }
});
// clang-format on

// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_storage_read, (const char* key, char* out, int capacity), {
    let v = null;
    try { v = window.localStorage.getItem(UTF8ToString(key)); } catch (e) {}
    stringToUTF8(v === null ? "" : v, out, capacity);
});
// clang-format on

// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(int, js_storage_write, (const char* key, const char* value, int length), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value, length));
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

// How many storage events the page has seen: changes that other tabs made (page.js counts them).
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(double, js_storage_changes, (), {
    return window.flipwallStorageChanges || 0;
});
// clang-format on

class LocalStorage final : public Storage {
public:
    bool available() override { return js_storage_available() != 0; }
    std::optional<std::string> get(const std::string& key) override {
        const int n = js_storage_length(key.c_str());
        if (n < 0) return std::nullopt;
        std::string out(static_cast<std::size_t>(n) + 1, '\0');
        js_storage_read(key.c_str(), out.data(), n + 1);
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    bool set(const std::string& key, const std::string& value) override {
        return js_storage_write(key.c_str(), value.data(), static_cast<int>(value.size())) != 0;
    }
    unsigned long changesElsewhere() override { return static_cast<unsigned long>(js_storage_changes()); }
};

}  // namespace

Storage& pageStorage() {
    static LocalStorage storage;
    return storage;
}

}  // namespace web

namespace engine {

// The page's entry is the page's alone (its origin's storage): it carries no owner's mark, and
// the crash tests' fault injection is the desktop's.
std::unique_ptr<Store> openStore(const std::string& path, const StoreOwner&, Sink& diag) {
    if (path == ":memory:") return makeMemoryStore();
    return web::openWebStore(web::pageStorage(), path, web::localStamp(), diag);
}

}  // namespace engine
