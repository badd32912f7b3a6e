/*
 * Turns a store path into a page storage key and returns an object whose reads and writes go
 * straight to that key, with no copy held.
 */
#include "web/AdNetworkMemory.h"

#include "web/WebStore.h"

namespace web {

namespace {

class PageEntry final : public ads::NetworkMemory {
public:
    explicit PageEntry(std::string key) : key_(std::move(key)) {}
    std::optional<std::string> read() override { return pageStorage().get(key_); }
    void write(const std::string& text) override { pageStorage().set(key_, text); }

private:
    std::string key_;
};

}  // namespace

std::shared_ptr<ads::NetworkMemory> networkMemoryInPage(const std::string& storePath) {
    if (storePath == ":memory:") return nullptr;
    const std::string suffix = ".store";
    // The strict size test keeps the subtraction from wrapping and a bare ".store" whole:
    // "a.store" and "a" both give "a.ad-network", ".store" gives ".store.ad-network".
    const bool named = storePath.size() > suffix.size() &&
                       storePath.compare(storePath.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string app = named ? storePath.substr(0, storePath.size() - suffix.size()) : storePath;
    return std::make_shared<PageEntry>(app + ".ad-network");
}

}  // namespace web
