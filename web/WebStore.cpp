#include "web/WebStore.h"

#include "web/WebReplays.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace web {

namespace {

using engine::MergeRule;
using Value = engine::Store::Value;
using Values = std::map<std::string, Value, std::less<>>;
using nlohmann::json;

constexpr const char* kNotKept = "progress will not be kept this session";
constexpr const char* kTabs = "#tabs";                // the store's own member of the entry
constexpr std::int64_t kForgetTabAfterMs = 3600'000;  // a tab that has not saved for an hour
constexpr std::int64_t kKeepSavesMs = 10'000;         // how long a save may have to be put in again
constexpr auto kRetryPause = std::chrono::seconds(3);

bool fitsInt32(const json& v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
    return v.is_number_integer() && v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
}

// The entry as found: every member as it is (written back untouched but for this tab's keys),
// the values the game can read, and the keys whose values it cannot.
struct Entry {
    json doc = json::object();
    Values values;
    std::vector<std::string> unreadable;
};

// The entry's text as an Entry; nothing, with `why`, when it is not a JSON object at all.
std::optional<Entry> parseEntry(const std::string& text, std::string& why) {
    // As a string_view, like every other text the page parses: one parser in the module.
    Entry e;
    e.doc = json::parse(std::string_view(text), nullptr, false);
    if (e.doc.is_discarded()) {
        why = "is not JSON";
        return std::nullopt;
    }
    if (!e.doc.is_object()) {
        why = "is not a JSON object";
        return std::nullopt;
    }
    for (const auto& [key, v] : e.doc.items()) {
        if (key == kTabs && v.is_object()) continue;
        if (v.is_string()) {
            e.values.emplace(key, v.get<std::string>());
        } else if (fitsInt32(v)) {
            e.values.emplace(key, static_cast<std::int32_t>(v.get<std::int64_t>()));
        } else {
            e.unreadable.push_back(key);
        }
    }
    return e;
}

json toJson(const Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    return std::get<std::string>(v);
}

std::string serialise(const json& doc) {
    // Texts are the game's own UTF-8; a stray invalid byte is written as U+FFFD, never thrown.
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

// How many of `tab`'s saves the entry holds.
std::int64_t savesHeld(const json& doc, const std::string& tab) {
    const auto tabs = doc.find(kTabs);
    if (tabs == doc.end() || !tabs->is_object()) return 0;
    const auto mine = tabs->find(tab);
    if (mine == tabs->end() || !mine->is_array() || mine->empty() || !(*mine)[0].is_number_integer()) return 0;
    return (*mine)[0].get<std::int64_t>();
}

// One change of this tab to one key: the value it had before (as this tab saw it) and after.
struct Change {
    std::optional<Value> before;
    Value after;
};
// One player action of this tab (the writes of one group, or a write made alone), key by key.
using Action = std::map<std::string, Change, std::less<>>;
using Keys = std::set<std::string, std::less<>>;

// A change made here on top of `there`, the value the key has now where it is going. Unless
// the key was changed there too, the change is taken as it is; else the game's rule decides.
Value combine(MergeRule rule, const Change& c, const std::optional<Value>& there) {
    if (!there || there == c.before || *there == c.after) return c.after;
    const auto* was = c.before ? std::get_if<std::int32_t>(&*c.before) : nullptr;
    const auto* ours = std::get_if<std::int32_t>(&c.after);
    const auto* theirs = std::get_if<std::int32_t>(&*there);
    if (!ours || !theirs || (c.before && !was)) return c.after;
    switch (rule) {
        case MergeRule::Sum:
        case MergeRule::Balance: {
            // Both changes count: theirs, and ours on top (a key never there counted from 0).
            const std::int64_t sum = std::int64_t{*theirs} + *ours - (was ? *was : 0);
            constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
            constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
            return static_cast<std::int32_t>(sum < lo ? lo : sum > hi ? hi : sum);
        }
        case MergeRule::Greatest:
            return std::max(*theirs, *ours);
        default:
            return c.after;
    }
}

// Whether `now`, what a change of a balance combined to, is a spending the balance no longer
// covers.
bool overdrawn(const Change& c, const Value& now) {
    const auto* was = c.before ? std::get_if<std::int32_t>(&*c.before) : nullptr;
    const auto* after = std::get_if<std::int32_t>(&c.after);
    const auto* combined = std::get_if<std::int32_t>(&now);
    if ((c.before && !was) || !after || !combined) return false;
    return *after < (was ? *was : 0) && *combined < 0;
}

class WebStore final : public engine::Store {
public:
    WebStore(Storage* storage, std::string key, Values values, engine::StoreMerge merge, engine::Sink& diag)
        : storage_(storage), key_(std::move(key)), values_(std::move(values)), merge_(std::move(merge)), diag_(diag) {
        if (!storage_) return;
        seenChanges_ = storage_->changesElsewhere();
        tab_ = storage_->tabName();
        storage_->whenLeaving([alive = alive_, this] {
            if (*alive && (!pending_.empty() || lostSaves_)) save();
        });
    }

    ~WebStore() override {
        *alive_ = false;
        // A last try, without waiting for the lock; nothing more can be done when it fails.
        try {
            if (storage_ && !pending_.empty()) save();
        } catch (const std::exception&) {
        }
    }

    WebStore(const WebStore&) = delete;
    WebStore& operator=(const WebStore&) = delete;

    // A missing key and a key that holds a text both read as 0.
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
        if (depth_ == 0 || --depth_ > 0 || group_.empty()) return;
        pending_.push_back(std::move(group_));
        group_.clear();
        requestSave();
    }
    void poll() override {
        if (!storage_ || depth_ > 0) return;
        const unsigned long changes = storage_->changesElsewhere();
        if (changes != seenChanges_) {
            seenChanges_ = changes;
            follow();
        }
        if ((!pending_.empty() || lostSaves_) && std::chrono::steady_clock::now() >= nextTry_) requestSave();
    }
    void setNotices(Notices notices) override { notices_ = std::move(notices); }
    std::uint64_t outsideChanges() const override { return outsideChanges_; }

    std::vector<std::pair<std::string, std::string>> replays() override { return replays_.all(); }
    void keepReplay(std::string_view name, std::string_view code) override { replays_.keep(name, code); }
    void dropReplay(std::string_view name) override { replays_.drop(name); }

private:
    void put(std::string_view key, Value value) {
        auto it = values_.find(key);
        if (it != values_.end() && it->second == value && !waitsToBeSaved(key)) return;  // already stored as it is
        const std::optional<Value> before = it == values_.end() ? std::nullopt : std::optional<Value>(it->second);
        if (it == values_.end()) {
            values_.emplace(std::string(key), value);
        } else {
            it->second = value;
        }
        if (!storage_) return;
        if (depth_ == 0) {
            pending_.push_back(Action{{std::string(key), Change{before, std::move(value)}}});
            requestSave();
            return;
        }
        auto p = group_.find(key);
        if (p == group_.end()) {
            group_.emplace(std::string(key), Change{before, std::move(value)});
        } else {
            p->second.after = std::move(value);
        }
    }

    bool waitsToBeSaved(std::string_view key) const {
        if (group_.count(key)) return true;
        return std::any_of(pending_.begin(), pending_.end(), [key](const Action& a) { return a.count(key) > 0; });
    }

    MergeRule ruleFor(std::string_view key) const { return merge_ ? merge_(key) : MergeRule::Latest; }

    // The entry as it is now; an absent one is empty, one that is no store (any more) is
    // nothing (this tab's view then takes its place).
    std::optional<Entry> readEntry() {
        const std::optional<std::string> text = storage_->get(key_);
        if (!text) return Entry{};
        std::string why;
        return parseEntry(*text, why);
    }

    // What this tab sees over `e`: the entry's values, this tab's saves it does not hold put in
    // again, then the actions not saved yet. Those are taken as made on top of what they meet
    // here, so that a change made later to the same key starts from the combined value. An
    // action that cannot stand on what it meets (it spends more of a balance than is left) is
    // undone: it goes, and its keys go into `undone`.
    Values layered(const Entry& e, Keys& undone) {
        Values v = e.values;
        const std::int64_t held = savesHeld(e.doc, tab_);
        for (Saved& s : saved_) {
            if (s.number > held) putIn(v, s.actions, false, undone);
        }
        putIn(v, pending_, true, undone);
        return v;
    }

    // Puts each of `actions` in over `v`, in order, dropping those that cannot stand there;
    // `rebase`: each change is from now on taken as made on top of what it met.
    void putIn(Values& v, std::vector<Action>& actions, bool rebase, Keys& undone) const {
        for (auto a = actions.begin(); a != actions.end();) {
            if (putIn(v, *a, rebase)) {
                ++a;
                continue;
            }
            for (const auto& [k, c] : *a) undone.insert(k);
            a = actions.erase(a);
        }
    }

    // One action over `v`; false, with `v` as it was, when it spends more of a balance than `v`
    // holds.
    bool putIn(Values& v, Action& action, bool rebase) const {
        Values combined;
        for (const auto& [k, c] : action) {
            Value now = combine(ruleFor(k), c, valueIn(v, k));
            if (ruleFor(k) == MergeRule::Balance && overdrawn(c, now)) return false;
            combined.emplace(k, std::move(now));
        }
        for (auto& [k, c] : action) {
            Value& now = combined.at(k);
            if (rebase) {
                c.before = valueIn(v, k);
                c.after = now;
            }
            v[k] = std::move(now);
        }
        return true;
    }

    static std::optional<Value> valueIn(const Values& v, std::string_view key) {
        auto it = v.find(key);
        return it == v.end() ? std::nullopt : std::optional<Value>(it->second);
    }

    // `v` with the keys this tab has that the entry lost (emptied, or written by something else):
    // no key is ever deleted, so what this tab has of them stays; a key of an undone action reads
    // what the entry holds, or its default.
    Values withTheRest(Values v, const Keys& undone) const {
        for (const auto& [k, value] : values_) {
            if (!undone.count(k)) v.emplace(k, value);
        }
        return v;
    }

    // What this tab sees from now on; a difference from what it saw came from elsewhere (its own
    // changes are in both).
    void see(Values v) {
        if (v != values_) ++outsideChanges_;
        values_ = std::move(v);
    }

    // Another tab changed the storage: take in what it saved.
    void follow() {
        const std::optional<Entry> e = readEntry();
        if (!e) return;
        forgetOldSaves();
        lostSaves_ = false;
        const std::int64_t held = savesHeld(e->doc, tab_);
        for (const Saved& s : saved_) lostSaves_ = lostSaves_ || s.number > held;
        Keys undone;
        Values v = layered(*e, undone);
        see(withTheRest(std::move(v), undone));
        if (lostSaves_) requestSave();
    }

    // Saves under the store's lock where the page has one (a moment later), else at once.
    void requestSave() {
        if (saveAsked_) return;
        saveAsked_ = true;
        storage_->whileLocked(key_, [alive = alive_, this] {
            if (!*alive) return;
            saveAsked_ = false;
            save();
        });
    }

    // Writes this tab's changes into the entry as it is now.
    void save() {
        const std::int64_t now = storage_->nowMs();
        forgetOldSaves();
        // An entry that is not a store (any more) gives way to this tab's view.
        Entry e = readEntry().value_or(Entry{});
        const std::int64_t held = savesHeld(e.doc, tab_);
        Keys undone;
        Values layers = layered(e, undone);
        const Values v = withTheRest(std::move(layers), undone);
        // What this tab sees is the entry with its changes, whether or not the entry takes them.
        see(v);
        json& doc = e.doc;
        auto writeKey = [&](const std::string& k) { doc[k] = toJson(v.at(k)); };
        for (const Saved& s : saved_) {
            if (s.number > held)
                for (const Action& a : s.actions)
                    for (const auto& [k, c] : a) writeKey(k);
        }
        for (const Action& a : pending_)
            for (const auto& [k, c] : a) writeKey(k);
        for (const auto& [k, value] : v) {
            if (!e.values.count(k) && !doc.contains(k)) writeKey(k);
        }
        json& tabs = doc[kTabs];
        if (!tabs.is_object()) tabs = json::object();
        for (auto it = tabs.begin(); it != tabs.end();) {
            const bool stale = !it->is_array() || it->size() < 2 || !(*it)[1].is_number() ||
                               (*it)[1].get<double>() < static_cast<double>(now - kForgetTabAfterMs);
            it = stale ? tabs.erase(it) : std::next(it);
        }
        tabs[tab_] = json::array({saves_ + 1, now});
        const std::string text = serialise(doc);
        // The kept replays give their room to the progress first.
        if (!storage_->set(key_, text) && !(replays_.giveRoom() && storage_->set(key_, text))) {
            nextTry_ = std::chrono::steady_clock::now() + kRetryPause;
            if (!failing_) {
                failing_ = true;
                tell("progress cannot be saved: the browser's storage is full");
            }
            return;
        }
        ++saves_;
        saved_.push_back({saves_, now, std::move(pending_)});
        pending_.clear();
        lostSaves_ = false;
        if (failing_) {
            failing_ = false;
            tell("progress is saved again");
        }
    }

    // A save older than a few seconds is in the entry for good: whoever wrote over it had seen it.
    void forgetOldSaves() {
        const std::int64_t now = storage_->nowMs();
        while (!saved_.empty() && saved_.front().atMs < now - kKeepSavesMs) saved_.pop_front();
    }

    void tell(const std::string& line) {
        if (notices_) {
            notices_(line);
        } else {
            diag_ << line << "\n";
        }
    }

    struct Saved {
        std::int64_t number;  // this tab's saves up to and with this one
        std::int64_t atMs;
        std::vector<Action> actions;
    };

    Storage* storage_;  // null: memory only
    std::string key_;
    ReplaysEntry replays_{storage_, key_ + ".replays"};
    std::string tab_;
    Values values_;                // what this tab sees
    std::vector<Action> pending_;  // actions made here and not saved yet, oldest first
    Action group_;                 // the changes of the group being made
    std::uint64_t outsideChanges_ = 0;
    std::deque<Saved> saved_;
    std::int64_t saves_ = 0;  // this tab's saves so far
    bool lostSaves_ = false;  // the entry holds fewer of them than were made
    bool saveAsked_ = false;  // a save waits for the lock
    engine::StoreMerge merge_;
    engine::Sink& diag_;
    Notices notices_;
    int depth_ = 0;
    bool failing_ = false;
    unsigned long seenChanges_ = 0;
    std::chrono::steady_clock::time_point nextTry_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The keys of `unreadable` as one list for a line: "gold", "Jumps" and 3 more.
std::string keyList(const std::vector<std::string>& keys) {
    std::string out;
    const std::size_t shown = std::min<std::size_t>(keys.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        out += (i == 0 ? "" : ", ") + serialise(json(keys[i]));
    }
    if (keys.size() > shown) out += " and " + std::to_string(keys.size() - shown) + " more";
    return out;
}

}  // namespace

std::unique_ptr<engine::Store> openWebStore(Storage& storage, const std::string& key, const std::string& stamp,
                                            const engine::StoreMerge& merge, engine::Sink& diag) {
    if (!storage.available()) {
        diag << "store: this browser gives the page no storage; " << kNotKept << "\n";
        return std::make_unique<WebStore>(nullptr, key, Values{}, merge, diag);
    }
    const std::optional<std::string> text = storage.get(key);
    if (!text) return std::make_unique<WebStore>(&storage, key, Values{}, merge, diag);
    std::string why;
    if (std::optional<Entry> e = parseEntry(*text, why)) {
        if (!e->unreadable.empty()) {
            diag << "store: the saved entry " << key << " holds values that are neither whole numbers in range nor "
                 << "texts for " << keyList(e->unreadable) << "; they read as never written\n";
        }
        return std::make_unique<WebStore>(&storage, key, std::move(e->values), merge, diag);
    }

    // Kept aside under a name that holds nothing yet, then a fresh start.
    const std::string base = key + ".damaged-" + stamp;
    std::string aside = base;
    for (int n = 2; storage.get(aside) && n < 1000; ++n) aside = base + "-" + std::to_string(n);
    if (storage.get(aside) || !storage.set(aside, *text) || storage.get(aside) != text) {
        diag << "store: the saved entry " << key << " " << why << " and could not be kept aside; left it alone; "
             << kNotKept << "\n";
        return std::make_unique<WebStore>(nullptr, key, Values{}, merge, diag);
    }
    if (!storage.set(key, "{}")) {
        diag << "store: the saved entry " << key << " " << why << "; kept it as " << aside
             << ", but cannot start a fresh one; " << kNotKept << "\n";
        return std::make_unique<WebStore>(nullptr, key, Values{}, merge, diag);
    }
    diag << "store: the saved entry " << key << " " << why << "; kept it as " << aside << " and started a fresh store"
         << "\n";
    return std::make_unique<WebStore>(&storage, key, Values{}, merge, diag);
}

}  // namespace web
