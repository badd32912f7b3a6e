#pragma once
// The store as the engine sees it in a session: the game's own store, watched for the values a
// run reads at its start, and, while a replay plays, a copy in memory that keeps nothing.
//
// Tracking (a run being recorded): the first time a key is used, a read notes what the key held
// when tracking began (its value, or that it was never written); a key written first is not
// noted (the run made its value itself). Copying (a replay): from useCopy() until useOwn() every
// call goes to a memory store seeded with all the game store's entries and then the replay's
// values, so what the replay writes is gone afterwards and the game's store is never written
// meanwhile.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/Store.h"

namespace engine {

class StoreTap final : public Store {
public:
    // `own` outlives the tap.
    explicit StoreTap(Store& own) : own_(own) {}

    // A key's value, or nothing for a key never written.
    using Noted = std::vector<std::pair<std::string, std::optional<Value>>>;

    void startTracking();
    // What was noted since startTracking(), sorted by key; tracking stops.
    Noted stopTracking();
    // What was noted so far, tracking going on.
    Noted noted() const { return {read_.begin(), read_.end()}; }
    bool tracking() const { return tracking_; }

    void useCopy(const Noted& values);
    void useOwn() { copy_.reset(); }
    bool usingCopy() const { return copy_ != nullptr; }
    // The game's own store, whatever is in use.
    Store& own() { return own_; }

    std::int32_t getInt(std::string_view key) override;
    void setInt(std::string_view key, std::int32_t value) override;
    std::string getText(std::string_view key) override;
    void setText(std::string_view key, std::string_view value) override;
    std::vector<std::pair<std::string, Value>> entries() override { return now().entries(); }
    bool isMemory() const override { return copy_ ? true : own_.isMemory(); }
    void beginGroup() override { now().beginGroup(); }
    void endGroup() override { now().endGroup(); }
    void poll() override { own_.poll(); }
    void waitForSaving() override { own_.waitForSaving(); }
    void setNotices(Notices notices) override { own_.setNotices(std::move(notices)); }
    std::uint64_t outsideChanges() const override { return own_.outsideChanges(); }
    // The replays kept are the game store's, whatever is in use.
    std::vector<std::pair<std::string, std::string>> replays() override { return own_.replays(); }
    void keepReplay(std::string_view name, std::string_view code) override { own_.keepReplay(name, code); }
    void dropReplay(std::string_view name) override { own_.dropReplay(name); }

private:
    Store& now() { return copy_ ? *copy_ : own_; }
    void noteRead(std::string_view key);
    void noteWrite(std::string_view key);

    Store& own_;
    std::unique_ptr<Store> copy_;
    bool tracking_ = false;
    std::map<std::string, Value, std::less<>> atStart_;  // the store when tracking began
    std::map<std::string, std::optional<Value>, std::less<>> read_;
    std::set<std::string, std::less<>> used_;
};

}  // namespace engine
