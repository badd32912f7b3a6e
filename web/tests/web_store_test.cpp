// The browser's store over a storage that stands in for localStorage.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "web/WebStore.h"

namespace {

struct FakeStorage : web::Storage {
    std::map<std::string, std::string> entries;
    bool on = true;
    bool refuseWrites = false;
    int writes = 0;
    unsigned long changes = 0;  // storage events another tab's writes raised

    bool available() override { return on; }
    std::optional<std::string> get(const std::string& key) override {
        auto it = entries.find(key);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    bool set(const std::string& key, const std::string& value) override {
        if (refuseWrites) return false;
        ++writes;
        entries[key] = value;
        return true;
    }
    unsigned long changesElsewhere() override { return changes; }
};

int lines(const engine::StringSink& s) {
    int n = 0;
    for (char c : s.str()) n += c == '\n';
    return n;
}

TEST(WebStore, EveryWriteIsInTheEntryAtOnceAndComesBackOnReopening) {
    FakeStorage storage;
    engine::StringSink diag;
    auto store = web::openWebStore(storage, "flipwall.store", "20240501-093000", diag);
    EXPECT_FALSE(store->isMemory());
    EXPECT_EQ(store->getInt("gold"), 0);
    EXPECT_EQ(store->getText("Gift"), "");

    store->setInt("gold", 120);
    EXPECT_EQ(nlohmann::json::parse(storage.entries.at("flipwall.store")), nlohmann::json({{"gold", 120}}));
    store->setText("Gift", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");  // Cyrillic
    store->setInt("Jumps", -2147483647 - 1);
    store->setText("gold", "now a text");
    EXPECT_EQ(store->getInt("gold"), 0) << "a key holds one type at a time";
    const int writes = storage.writes;
    store->setInt("Jumps", -2147483647 - 1);
    EXPECT_EQ(storage.writes, writes) << "an unchanged value is not written again";

    auto reopened = web::openWebStore(storage, "flipwall.store", "20240501-093001", diag);
    EXPECT_EQ(reopened->getText("gold"), "now a text");
    EXPECT_EQ(reopened->getText("Gift"), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    EXPECT_EQ(reopened->getInt("Jumps"), -2147483647 - 1);
    const auto entries = reopened->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "Gift");
    EXPECT_EQ(entries[1].first, "Jumps");
    EXPECT_EQ(entries[2].first, "gold");
    EXPECT_EQ(diag.str(), "");
}

// Replays are an entry of their own, never among the keys; when the browser has no room for the
// progress they give theirs.
TEST(WebStore, ReplaysKeepAnEntryOfTheirOwnAndGiveTheProgressTheirRoom) {
    struct Small : FakeStorage {
        std::size_t room = 0;
        bool set(const std::string& key, const std::string& value) override {
            std::size_t used = value.size();
            for (const auto& [k, v] : entries)
                if (k != key) used += v.size();
            return used <= room && FakeStorage::set(key, value);
        }
    } storage;
    storage.room = 1000;
    engine::StringSink diag;
    auto store = web::openWebStore(storage, "flipwall.store", "20240501-093000", diag);
    store->setInt("gold", 5);
    store->keepReplay("last 1", std::string(300, 'A'));
    store->keepReplay("best 3 1", std::string(300, 'B'));
    store->dropReplay("last 1");
    EXPECT_EQ(nlohmann::json::parse(storage.entries.at("flipwall.store")), nlohmann::json({{"gold", 5}}));
    const std::vector<std::pair<std::string, std::string>> kept = {{"best 3 1", std::string(300, 'B')}};
    EXPECT_EQ(web::openWebStore(storage, "flipwall.store", "20240501-093001", diag)->replays(), kept);

    store->setText("Gift", std::string(700, 'g'));  // fits only without the replays
    EXPECT_EQ(nlohmann::json::parse(storage.entries.at("flipwall.store")).value("Gift", ""), std::string(700, 'g'));
    EXPECT_TRUE(store->replays().empty());
    EXPECT_EQ(diag.str(), "") << "nothing to say: the progress was saved";
}

TEST(WebStore, ADamagedEntryIsKeptAsideAndAFreshStoreStarts) {
    const char* damaged[] = {"not json",
                             "[1, 2]",
                             "\"text\"",
                             R"({"gold": 1.5})",
                             R"({"gold": 2147483648})",
                             R"({"gold": -2147483649})",
                             R"({"gold": true})",
                             R"({"gold": null})",
                             R"({"gold": {"nested": 1}})",
                             R"({"gold": 18446744073709551615})",
                             ""};
    for (const char* text : damaged) {
        FakeStorage storage;
        storage.entries["flipwall.store"] = text;
        storage.entries["flipwall.store.damaged-20240501-093000"] = "an older one";
        engine::StringSink diag;
        auto store = web::openWebStore(storage, "flipwall.store", "20240501-093000", diag);
        EXPECT_EQ(storage.entries.at("flipwall.store.damaged-20240501-093000"), "an older one") << text;
        EXPECT_EQ(storage.entries.at("flipwall.store.damaged-20240501-093000-2"), text);
        EXPECT_EQ(store->getInt("gold"), 0) << text;
        EXPECT_TRUE(store->entries().empty()) << text;
        EXPECT_EQ(lines(diag), 1) << diag.str();
        EXPECT_NE(diag.str().find("flipwall.store.damaged-20240501-093000-2"), std::string::npos) << diag.str();
        store->setInt("gold", 5);
        EXPECT_EQ(nlohmann::json::parse(storage.entries.at("flipwall.store")), nlohmann::json({{"gold", 5}})) << text;
    }
}

TEST(WebStore, TheWholeRangeOfValuesIsAccepted) {
    FakeStorage storage;
    storage.entries["s"] = R"({"lo": -2147483648, "hi": 2147483647, "empty": "", "zero": 0})";
    engine::StringSink diag;
    auto store = web::openWebStore(storage, "s", "x", diag);
    EXPECT_EQ(store->getInt("lo"), -2147483647 - 1);
    EXPECT_EQ(store->getInt("hi"), 2147483647);
    EXPECT_EQ(store->entries().size(), 4u);
    EXPECT_EQ(diag.str(), "");
}

TEST(WebStore, WithoutUsableStorageTheGamePlaysOnFromMemory) {
    {
        FakeStorage storage;
        storage.on = false;
        engine::StringSink diag;
        auto store = web::openWebStore(storage, "s", "x", diag);
        EXPECT_TRUE(store->isMemory());
        store->setInt("gold", 3);
        EXPECT_EQ(store->getInt("gold"), 3);
        EXPECT_EQ(lines(diag), 1);
    }
    {
        // Refused writes (a full storage) are kept, told once, and land with a later write.
        FakeStorage storage;
        storage.entries["s"] = R"({"gold": 7})";
        storage.refuseWrites = true;
        engine::StringSink diag;
        auto store = web::openWebStore(storage, "s", "x", diag);
        store->setInt("gold", 8);
        store->setInt("gold", 9);
        store->setText("Gift", "18");
        EXPECT_EQ(store->getInt("gold"), 9);
        EXPECT_EQ(lines(diag), 1) << "said once: " << diag.str();
        EXPECT_EQ(diag.str(), "progress cannot be saved: the browser's storage is full\n");
        EXPECT_EQ(storage.entries.at("s"), R"({"gold": 7})");
        storage.refuseWrites = false;
        store->setInt("Jumps", 1);
        EXPECT_EQ(nlohmann::json::parse(storage.entries.at("s")),
                  nlohmann::json({{"gold", 9}, {"Gift", "18"}, {"Jumps", 1}}));
        EXPECT_EQ(lines(diag), 2);
        EXPECT_NE(diag.str().find("\nprogress is saved again\n"), std::string::npos) << diag.str();
    }
    {
        // A damaged entry that cannot be kept aside is left as it is.
        FakeStorage storage;
        storage.entries["s"] = "broken";
        storage.refuseWrites = true;
        engine::StringSink diag;
        auto store = web::openWebStore(storage, "s", "x", diag);
        EXPECT_EQ(storage.entries.at("s"), "broken");
        EXPECT_TRUE(store->isMemory());
        EXPECT_EQ(lines(diag), 1);
    }
}

TEST(WebStore, AnActionIsOneWriteOfTheEntry) {
    FakeStorage storage;
    engine::StringSink diag;
    auto store = web::openWebStore(storage, "s", "x", diag);
    {
        engine::StoreTransaction purchase(*store);
        store->setInt("gold", 900);
        store->setInt("2", 1);
        EXPECT_EQ(store->getInt("gold"), 900) << "visible at once";
        EXPECT_EQ(storage.writes, 0);
    }
    EXPECT_EQ(storage.writes, 1);
    EXPECT_EQ(nlohmann::json::parse(storage.entries.at("s")), nlohmann::json({{"gold", 900}, {"2", 1}}));
}

// Two tabs of the game on one entry: neither erases what the other saved, and each follows the
// other's writes once the page has seen them (a storage event, then the next frame's poll()).
TEST(WebStore, TwoTabsKeepEachOthersProgress) {
    FakeStorage storage;
    storage.entries["s"] = R"({"gold": 1000, "1": 1})";
    engine::StringSink diag;
    auto tabA = web::openWebStore(storage, "s", "x", diag);
    auto tabB = web::openWebStore(storage, "s", "x", diag);
    {
        engine::StoreTransaction purchase(*tabA);
        tabA->setInt("gold", tabA->getInt("gold") - 100);
        tabA->setInt("2", 1);
    }
    // Tab B has not seen the purchase yet: its gift still keeps the hero.
    tabB->setText("RewardBonus", "18");
    EXPECT_EQ(nlohmann::json::parse(storage.entries.at("s")),
              nlohmann::json({{"gold", 900}, {"1", 1}, {"2", 1}, {"RewardBonus", "18"}}));
    EXPECT_EQ(tabB->getInt("2"), 1) << "a write follows what is there";
    // Once it has seen the other's writes, its increments start from them.
    tabA->setInt("Jumps", 4);
    ++storage.changes;
    tabB->poll();
    EXPECT_EQ(tabB->getInt("Jumps"), 4);
    {
        engine::StoreTransaction gift(*tabB);
        tabB->setText("Gift", "18");
        tabB->setInt("gold", tabB->getInt("gold") + 50);
    }
    EXPECT_EQ(tabA->getInt("gold"), 900) << "before the event, tab A's view is its own";
    ++storage.changes;
    tabA->poll();
    EXPECT_EQ(tabA->getInt("gold"), 950);
    EXPECT_EQ(tabA->getText("Gift"), "18");
    EXPECT_EQ(nlohmann::json::parse(storage.entries.at("s")),
              nlohmann::json({{"gold", 950}, {"1", 1}, {"2", 1}, {"RewardBonus", "18"}, {"Jumps", 4}, {"Gift", "18"}}));
    EXPECT_EQ(diag.str(), "");
}

}  // namespace
