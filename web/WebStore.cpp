#include "web/WebStore.h"

#include "web/WebReplays.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

namespace web {

namespace {

using Value = engine::Store::Value;
using Values = std::map<std::string, Value, std::less<>>;

constexpr const char* kNotKept = "progress will not be kept this session";

bool fitsInt32(const nlohmann::json& v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
    return v.is_number_integer() && v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
}

// The values of an entry, or nothing when it is not a store: a JSON object whose every value
// is an integer in the 32-bit range or a text.
std::optional<Values> parseEntry(const std::string& text, std::string& why) {
    // As a string_view, like every other text the page parses: one parser in the module.
    const nlohmann::json doc = nlohmann::json::parse(std::string_view(text), nullptr, false);
    if (doc.is_discarded()) {
        why = "is not JSON";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        why = "is not a JSON object";
        return std::nullopt;
    }
    Values values;
    for (const auto& [key, v] : doc.items()) {
        if (v.is_string()) {
            values.emplace(key, v.get<std::string>());
        } else if (fitsInt32(v)) {
            values.emplace(key, static_cast<std::int32_t>(v.get<std::int64_t>()));
        } else {
            why = "holds a value for \"" + key + "\" that is neither a whole number in range nor a text";
            return std::nullopt;
        }
    }
    return values;
}

std::string serialise(const Values& values) {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [k, v] : values) {
        if (const auto* i = std::get_if<std::int32_t>(&v))
            doc[k] = *i;
        else
            doc[k] = std::get<std::string>(v);
    }
    // Texts are the game's own UTF-8; a stray invalid byte is written as U+FFFD, never thrown.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class WebStore final : public engine::Store {
public:
    WebStore(Storage* storage, std::string key, Values values, engine::Sink& diag)
        : storage_(storage), key_(std::move(key)), values_(std::move(values)), diag_(diag) {
        if (storage_) seenChanges_ = storage_->changesElsewhere();
    }

    std::int32_t getInt(std::string_view key) override {
        auto it = values_.find(key);
        const auto* v = it == values_.end() ? nullptr : std::get_if<std::int32_t>(&it->second);
        return v ? *v : 0;
    }
    void setInt(std::string_view key, std::int32_t value) override { put(key, Value{value}); }
    std::string getText(std::string_view key) override {
        auto it = values_.find(key);
        const auto* v = it == values_.end() ? nullptr : std::get_if<std::string>(&it->second);
        return v ? *v : std::string{};
    }
    void setText(std::string_view key, std::string_view value) override { put(key, Value{std::string(value)}); }
    std::vector<std::pair<std::string, Value>> entries() override { return {values_.begin(), values_.end()}; }
    bool isMemory() const override { return storage_ == nullptr; }

    void beginGroup() override { ++depth_; }
    void endGroup() override {
        if (depth_ > 0 && --depth_ == 0 && !pending_.empty()) save();
    }
    void poll() override {
        if (!storage_ || depth_ > 0) return;
        const unsigned long changes = storage_->changesElsewhere();
        if (changes != seenChanges_) {
            seenChanges_ = changes;
            follow(storage_->get(key_));
        }
        if (!pending_.empty() && std::chrono::steady_clock::now() >= nextTry_) save();
    }
    void setNotices(Notices notices) override { notices_ = std::move(notices); }

    std::vector<std::pair<std::string, std::string>> replays() override { return replays_.all(); }
    void keepReplay(std::string_view name, std::string_view code) override { replays_.keep(name, code); }
    void dropReplay(std::string_view name) override { replays_.drop(name); }

private:
    static constexpr std::chrono::seconds kRetryPause{3};

    void put(std::string_view key, Value value) {
        auto it = values_.find(key);
        if (it != values_.end() && it->second == value && !pending_.count(key)) return;  // already stored as it is
        if (it == values_.end())
            values_.emplace(std::string(key), std::move(value));
        else
            it->second = std::move(value);
        if (!storage_) return;
        pending_.emplace(key);
        if (depth_ == 0) save();
    }

    // Takes what the other tab saved, for every key this tab has not written since.
    void take(const Values& there) {
        for (const auto& [k, v] : there) {
            if (!pending_.count(k)) values_[k] = v;
        }
    }
    void follow(const std::optional<std::string>& text) {
        std::string why;
        if (text) take(parseEntry(*text, why).value_or(Values{}));
    }

    // Writes this tab's written keys into the entry as it is now.
    void save() {
        const std::optional<std::string> text = storage_->get(key_);
        std::string why;
        // An entry that is not a store (any more) gives way to this tab's view.
        Values merged = text ? parseEntry(*text, why).value_or(Values{}) : Values{};
        take(merged);
        for (const auto& [k, v] : values_) {
            if (pending_.count(k) || !merged.count(k)) merged[k] = v;
        }
        const std::string entry = serialise(merged);
        // The kept replays give their room to the progress first.
        if (!storage_->set(key_, entry) && !(replays_.giveRoom() && storage_->set(key_, entry))) {
            nextTry_ = std::chrono::steady_clock::now() + kRetryPause;
            if (!failing_) {
                failing_ = true;
                tell("progress cannot be saved: the browser's storage is full");
            }
            return;
        }
        pending_.clear();
        if (failing_) {
            failing_ = false;
            tell("progress is saved again");
        }
    }

    void tell(const std::string& line) {
        if (notices_) {
            notices_(line);
        } else {
            diag_ << line << "\n";
        }
    }

    Storage* storage_;  // null: memory only
    std::string key_;
    ReplaysEntry replays_{storage_, key_ + ".replays"};
    Values values_;                               // what this tab sees
    std::set<std::string, std::less<>> pending_;  // keys written here and not yet in the entry
    engine::Sink& diag_;
    Notices notices_;
    int depth_ = 0;
    bool failing_ = false;
    unsigned long seenChanges_ = 0;
    std::chrono::steady_clock::time_point nextTry_{};
};

}  // namespace

std::unique_ptr<engine::Store> openWebStore(Storage& storage, const std::string& key, const std::string& stamp,
                                            engine::Sink& diag) {
    if (!storage.available()) {
        diag << "store: this browser gives the page no storage; " << kNotKept << "\n";
        return std::make_unique<WebStore>(nullptr, key, Values{}, diag);
    }
    const std::optional<std::string> text = storage.get(key);
    if (!text) return std::make_unique<WebStore>(&storage, key, Values{}, diag);
    std::string why;
    if (auto values = parseEntry(*text, why))
        return std::make_unique<WebStore>(&storage, key, std::move(*values), diag);

    // Kept aside under a name that holds nothing yet, then a fresh start.
    const std::string base = key + ".damaged-" + stamp;
    std::string aside = base;
    for (int n = 2; storage.get(aside) && n < 1000; ++n) aside = base + "-" + std::to_string(n);
    if (storage.get(aside) || !storage.set(aside, *text) || storage.get(aside) != text) {
        diag << "store: the saved entry " << key << " " << why << " and could not be kept aside; left it alone; "
             << kNotKept << "\n";
        return std::make_unique<WebStore>(nullptr, key, Values{}, diag);
    }
    if (!storage.set(key, "{}")) {
        diag << "store: the saved entry " << key << " " << why << "; kept it as " << aside
             << ", but cannot start a fresh one; " << kNotKept << "\n";
        return std::make_unique<WebStore>(nullptr, key, Values{}, diag);
    }
    diag << "store: the saved entry " << key << " " << why << "; kept it as " << aside << " and started a fresh store"
         << "\n";
    return std::make_unique<WebStore>(&storage, key, Values{}, diag);
}

}  // namespace web
