// The browser's store over a stand-in for the site's localStorage, as tabs see it.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/WebStore.h"

namespace {

using nlohmann::json;

// The site's localStorage: one truth, and in each tab a copy of it that another tab's write
// reaches only when the test delivers it (Chromium hands it over a moment later, with a storage
// event), so that a tab can write before it has seen the other's last write.
struct Site {
    std::map<std::string, std::string> truth;
    bool refuseWrites = false;
    int writes = 0;
    std::vector<struct Tab*> tabs;
};

struct Tab : web::Storage {
    Tab(Site& site, std::string name) : site(site), name(std::move(name)), seen(site.truth) {
        site.tabs.push_back(this);
    }

    Site& site;
    std::string name;
    std::map<std::string, std::string> seen;                 // this tab's copy of the storage
    std::deque<std::pair<std::string, std::string>> coming;  // other tabs' writes not seen yet
    unsigned long events = 0;
    bool on = true;
    bool withLocks = false;  // saves wait for grantLock()
    std::vector<std::function<void()>> waitingForLock;
    std::int64_t clock = 1'700'000'000'000;

    bool available() override { return on; }
    std::optional<std::string> get(const std::string& key) override {
        auto it = seen.find(key);
        if (it == seen.end()) return std::nullopt;
        return it->second;
    }
    bool set(const std::string& key, const std::string& value) override {
        if (site.refuseWrites) return false;
        ++site.writes;
        seen[key] = value;
        site.truth[key] = value;
        for (Tab* t : site.tabs)
            if (t != this) t->coming.emplace_back(key, value);
        return true;
    }
    unsigned long changesElsewhere() override { return events; }
    void whileLocked(const std::string&, std::function<void()> work) override {
        if (withLocks) {
            waitingForLock.push_back(std::move(work));
        } else {
            work();
        }
    }
    void whenLeaving(std::function<void()>) override {}
    std::string tabName() override { return name; }
    std::int64_t nowMs() override { return clock; }

    // The other tabs' writes reach this one (its storage events).
    void deliver() {
        for (; !coming.empty(); coming.pop_front()) {
            seen[coming.front().first] = coming.front().second;
            ++events;
        }
    }
    void grantLock() {
        std::vector<std::function<void()>> work = std::move(waitingForLock);
        waitingForLock.clear();
        for (auto& w : work) w();
    }
};

// How the test's keys combine: coins and counters add up (the coins never below 0), records keep
// the greater.
engine::MergeRule rules(std::string_view key) {
    if (key == "gold") return engine::MergeRule::Balance;
    if (key == "Jumps") return engine::MergeRule::Sum;
    if (key == "hard") return engine::MergeRule::Greatest;
    return engine::MergeRule::Latest;
}

std::unique_ptr<engine::Store> openOn(Tab& tab, engine::StringSink& diag, const std::string& stamp = "x") {
    return web::openWebStore(tab, "s", stamp, rules, diag);
}

// The game's values in the entry (without the store's own "#tabs").
json valuesIn(const Site& site, const std::string& key = "s") {
    json doc = json::parse(site.truth.at(key));
    doc.erase("#tabs");
    return doc;
}

// Each message ends in a newline, so this is the number of messages.
int lines(const engine::StringSink& s) {
    int n = 0;
    for (char c : s.str()) n += c == '\n';
    return n;
}

TEST(WebStore, EveryWriteIsInTheEntryAtOnceAndComesBackOnReopening) {
    Site site;
    Tab tab(site, "a");
    engine::StringSink diag;
    auto store = openOn(tab, diag);
    EXPECT_FALSE(store->isMemory());
    EXPECT_EQ(store->getInt("gold"), 0);
    EXPECT_EQ(store->getText("Gift"), "");

    store->setInt("gold", 120);
    EXPECT_EQ(valuesIn(site), json({{"gold", 120}}));
    store->setText("Gift", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");  // Cyrillic
    store->setInt("Jumps", -2147483647 - 1);
    store->setText("gold", "now a text");
    EXPECT_EQ(store->getInt("gold"), 0) << "a key holds one type at a time";
    const int writes = site.writes;
    store->setInt("Jumps", -2147483647 - 1);
    EXPECT_EQ(site.writes, writes) << "an unchanged value is not written again";

    Tab later(site, "b");
    auto reopened = openOn(later, diag, "y");
    EXPECT_EQ(reopened->getText("gold"), "now a text");
    EXPECT_EQ(reopened->getText("Gift"), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    EXPECT_EQ(reopened->getInt("Jumps"), -2147483647 - 1);
    const auto entries = reopened->entries();
    ASSERT_EQ(entries.size(), 3u) << "the store's own member is not an entry";
    EXPECT_EQ(entries[0].first, "Gift");
    EXPECT_EQ(entries[1].first, "Jumps");
    EXPECT_EQ(entries[2].first, "gold");
    EXPECT_EQ(diag.str(), "");
}

// Replays are an entry of their own, never among the keys; when the browser has no room for the
// progress they give theirs.
TEST(WebStore, ReplaysKeepAnEntryOfTheirOwnAndGiveTheProgressTheirRoom) {
    struct Small : Tab {
        using Tab::Tab;
        std::size_t room = 1000;
        bool set(const std::string& key, const std::string& value) override {
            std::size_t used = value.size();
            for (const auto& [k, v] : site.truth)
                if (k != key) used += v.size();
            return used <= room && Tab::set(key, value);
        }
    };
    Site site;
    Small tab(site, "a");
    engine::StringSink diag;
    auto store = openOn(tab, diag);
    store->setInt("gold", 5);
    store->keepReplay("last 1", std::string(300, 'A'));
    store->keepReplay("best 3 1", std::string(300, 'B'));
    store->dropReplay("last 1");
    EXPECT_EQ(valuesIn(site), json({{"gold", 5}}));
    const std::vector<std::pair<std::string, std::string>> kept = {{"best 3 1", std::string(300, 'B')}};
    Tab other(site, "b");
    EXPECT_EQ(openOn(other, diag, "y")->replays(), kept);

    store->setText("Gift", std::string(700, 'g'));  // fits only without the replays
    EXPECT_EQ(valuesIn(site).value("Gift", ""), std::string(700, 'g'));
    EXPECT_TRUE(store->replays().empty());
    EXPECT_EQ(diag.str(), "") << "nothing to say: the progress was saved";
}

TEST(WebStore, AnEntryThatIsNoStoreIsKeptAsideAndAFreshStoreStarts) {
    for (const char* text : {"not json", "[1, 2]", "\"text\"", "17", ""}) {
        Site site;
        site.truth["s"] = text;
        site.truth["s.damaged-x"] = "an older one";
        Tab tab(site, "a");
        engine::StringSink diag;
        auto store = openOn(tab, diag);
        EXPECT_EQ(site.truth.at("s.damaged-x"), "an older one") << text;
        EXPECT_EQ(site.truth.at("s.damaged-x-2"), text);
        EXPECT_TRUE(store->entries().empty()) << text;
        EXPECT_EQ(lines(diag), 1) << diag.str();
        EXPECT_NE(diag.str().find("s.damaged-x-2"), std::string::npos) << diag.str();
        store->setInt("gold", 5);
        EXPECT_EQ(valuesIn(site), json({{"gold", 5}})) << text;
    }
}

// A value the game cannot read drops that key alone: the others read as saved, and the value
// stays in the entry as it is until the game writes that key.
TEST(WebStore, OneBadValueDropsThatKeyAlone) {
    for (const char* bad :
         {"1000.5", "2147483648", "-2147483649", "18446744073709551615", "true", "null", R"({"nested": 1})", "[1]"}) {
        SCOPED_TRACE(bad);
        Site site;
        site.truth["s"] = std::string(R"({"first": 1, "2": 1, "Gift": "18", "gold": )") + bad + "}";
        Tab tab(site, "a");
        engine::StringSink diag;
        auto store = openOn(tab, diag);
        EXPECT_FALSE(store->isMemory());
        EXPECT_EQ(store->getInt("gold"), 0);
        EXPECT_EQ(store->getInt("2"), 1);
        EXPECT_EQ(store->getText("Gift"), "18");
        EXPECT_EQ(store->entries().size(), 3u);
        EXPECT_EQ(lines(diag), 1) << diag.str();
        EXPECT_NE(diag.str().find("\"gold\""), std::string::npos) << diag.str();
        EXPECT_EQ(site.truth.count("s.damaged-x"), 0u);
        store->setInt("Jumps", 1);
        EXPECT_EQ(json::parse(site.truth.at("s"))["gold"], json::parse(bad)) << "kept as it was";
        store->setInt("gold", 5);
        EXPECT_EQ(valuesIn(site), json({{"first", 1}, {"2", 1}, {"Gift", "18"}, {"gold", 5}, {"Jumps", 1}}));
    }
}

TEST(WebStore, TheWholeRangeOfValuesIsAccepted) {
    Site site;
    site.truth["s"] = R"({"lo": -2147483648, "hi": 2147483647, "empty": "", "zero": 0})";
    Tab tab(site, "a");
    engine::StringSink diag;
    auto store = openOn(tab, diag);
    EXPECT_EQ(store->getInt("lo"), -2147483647 - 1);
    EXPECT_EQ(store->getInt("hi"), 2147483647);
    EXPECT_EQ(store->entries().size(), 4u);
    EXPECT_EQ(diag.str(), "");
}

TEST(WebStore, WithoutStorageTheGamePlaysOnFromMemory) {
    Site site;
    Tab tab(site, "a");
    tab.on = false;
    engine::StringSink diag;
    auto store = openOn(tab, diag);
    EXPECT_TRUE(store->isMemory());
    store->setInt("gold", 3);
    EXPECT_EQ(store->getInt("gold"), 3);
    EXPECT_EQ(lines(diag), 1);
    // A damaged entry that cannot be kept aside is left as it is.
    Site full;
    full.truth["s"] = "broken";
    full.refuseWrites = true;
    Tab other(full, "b");
    engine::StringSink said;
    auto left = openOn(other, said);
    EXPECT_EQ(full.truth.at("s"), "broken");
    EXPECT_TRUE(left->isMemory());
    EXPECT_EQ(lines(said), 1);
}

// A storage that refuses writes (full), from the start or later: the saved entry is read, what is
// written is kept, told once, and lands with a later write or by itself a few seconds later.
TEST(WebStore, AFullStorageKeepsWhatIsWrittenUntilThereIsRoom) {
    Site site;
    site.truth["s"] = R"({"gold": 7})";
    site.refuseWrites = true;
    Tab tab(site, "a");
    engine::StringSink diag;
    auto store = openOn(tab, diag);
    EXPECT_FALSE(store->isMemory());
    EXPECT_EQ(store->getInt("gold"), 7) << "the saved state, full storage or not";
    store->setInt("gold", 8);
    store->setInt("gold", 9);
    store->setText("Gift", "18");
    EXPECT_EQ(store->getInt("gold"), 9);
    EXPECT_EQ(diag.str(), "progress cannot be saved: the browser's storage is full\n");
    EXPECT_EQ(site.truth.at("s"), R"({"gold": 7})");
    site.refuseWrites = false;
    store->setInt("Jumps", 1);
    EXPECT_EQ(valuesIn(site), json({{"gold", 9}, {"Gift", "18"}, {"Jumps", 1}}));
    EXPECT_EQ(lines(diag), 2);
    EXPECT_NE(diag.str().find("\nprogress is saved again\n"), std::string::npos) << diag.str();

    site.refuseWrites = true;
    store->setInt("gold", 10);
    site.refuseWrites = false;
    store->poll();
    EXPECT_EQ(valuesIn(site)["gold"], 9) << "tried again only after a pause";
    // (The pause is 3 s of the steady clock: the test waits it out once.)
    std::this_thread::sleep_for(std::chrono::milliseconds(3050));
    store->poll();
    EXPECT_EQ(valuesIn(site)["gold"], 10);
}

TEST(WebStore, AnActionIsOneWriteOfTheEntry) {
    Site site;
    Tab tab(site, "a");
    engine::StringSink diag;
    auto store = openOn(tab, diag);
    {
        engine::StoreTransaction purchase(*store);
        store->setInt("gold", 900);
        store->setInt("2", 1);
        EXPECT_EQ(store->getInt("gold"), 900) << "visible at once";
        EXPECT_EQ(site.writes, 0);
    }
    EXPECT_EQ(site.writes, 1);
    EXPECT_EQ(valuesIn(site), json({{"gold", 900}, {"2", 1}}));
}

// The writes go round the two tabs a few times: each takes in the other's (its storage event,
// then its next frame), then holds the lock for what waits for it.
void goRound(Tab& a, engine::Store& tabA, Tab& b, engine::Store& tabB) {
    for (int round = 0; round < 3; ++round) {
        for (auto [tab, store] : {std::pair<Tab*, engine::Store*>{&a, &tabA}, {&b, &tabB}}) {
            tab->deliver();
            store->poll();
            tab->grantLock();
        }
    }
}

// Two tabs act at the same moment: each on what it has seen, before the other's write has
// reached it. Whichever writes the entry last, neither action is lost once the writes have gone
// round: both purchases are paid and owned, the coins of both count, a record keeps the greater.
struct AtOnce {
    const char* name;
    std::function<void(engine::Store&)> a, b;
    json after;
};

void PrintTo(const AtOnce& c, std::ostream* os) { *os << c.name; }

class TwoTabs : public ::testing::TestWithParam<std::tuple<AtOnce, bool>> {};

TEST_P(TwoTabs, NeverEraseEachOthersAction) {
    const auto& [c, withLocks] = GetParam();
    Site site;
    site.truth["s"] = R"({"gold": 1000, "1": 1, "hard": 5})";
    Tab a(site, "a"), b(site, "b");
    a.withLocks = b.withLocks = withLocks;
    engine::StringSink diag;
    auto tabA = openOn(a, diag), tabB = openOn(b, diag);
    c.a(*tabA);
    c.b(*tabB);
    // With locks, the saves come one after the other, each reading the entry as its tab sees
    // it: the second still without the first one's write.
    a.grantLock();
    b.grantLock();
    goRound(a, *tabA, b, *tabB);
    EXPECT_EQ(valuesIn(site), c.after);
    EXPECT_EQ(tabA->entries(), tabB->entries()) << "both tabs see the same";
    EXPECT_EQ(diag.str(), "");
}

void buy(engine::Store& s, const char* hero, int price) {
    engine::StoreTransaction purchase(s);
    s.setInt("gold", s.getInt("gold") - price);
    s.setInt(hero, 1);
}

INSTANTIATE_TEST_SUITE_P(
    WebStore, TwoTabs,
    ::testing::Combine(::testing::Values(AtOnce{"TwoPurchases", [](engine::Store& s) { buy(s, "2", 100); },
                                                [](engine::Store& s) { buy(s, "3", 250); },
                                                json({{"gold", 650}, {"1", 1}, {"2", 1}, {"3", 1}, {"hard", 5}})},
                                         AtOnce{"PurchaseAndGift", [](engine::Store& s) { buy(s, "2", 100); },
                                                [](engine::Store& s) {
                                                    engine::StoreTransaction gift(s);
                                                    s.setText("Gift", "18");
                                                    s.setInt("gold", s.getInt("gold") + 50);
                                                },
                                                json({{"gold", 950}, {"1", 1}, {"2", 1}, {"Gift", "18"}, {"hard", 5}})},
                                         AtOnce{"TwoRecordsAndTheirCoins",
                                                [](engine::Store& s) {
                                                    engine::StoreTransaction death(s);
                                                    s.setInt("hard", 10);
                                                    s.setInt("gold", s.getInt("gold") + 15);
                                                },
                                                [](engine::Store& s) {
                                                    engine::StoreTransaction death(s);
                                                    s.setInt("hard", 8);
                                                    s.setInt("gold", s.getInt("gold") + 5);
                                                },
                                                json({{"gold", 1020}, {"1", 1}, {"hard", 10}})}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "WithLocks" : "WithoutLocks");
    });

// Two purchases at the same moment that each tab could pay alone, but not both: the one that
// meets the other in the entry is undone whole (its hero not owned, its price not paid), so the
// coins never fall below 0 and every hero owned is paid for. What that tab did after it stays.
TEST(WebStore, APurchaseTheCoinsNoLongerCoverIsUndoneWhole) {
    struct Case {
        const char* name;
        bool withLocks;
        std::function<void(engine::Store& tabA, engine::Store& tabB)> play;
        bool undoneInA;
        json after;
    };
    const std::vector<Case> cases = {
        {"the later purchase meets the first in the entry", true,
         // Tab B's save waits for the lock; by then tab A's purchase is in what it reads.
         [](engine::Store& tabA, engine::Store& tabB) {
             buy(tabA, "2", 600);
             buy(tabB, "3", 900);
             tabB.setInt("Jumps", 1);
         },
         false, json({{"gold", 400}, {"1", 1}, {"2", 1}, {"Jumps", 1}})},
        {"the first purchase is written over", false,
         // Tab B writes the entry over tab A's purchase and leap, unseen: tab A finds them gone,
         // and the purchase no longer paid for.
         [](engine::Store& tabA, engine::Store& tabB) {
             buy(tabA, "2", 600);
             tabA.setInt("Jumps", 1);
             buy(tabB, "3", 900);
         },
         true, json({{"gold", 100}, {"1", 1}, {"3", 1}, {"Jumps", 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        site.truth["s"] = R"({"gold": 1000, "1": 1})";
        Tab a(site, "a"), b(site, "b");
        a.withLocks = b.withLocks = c.withLocks;
        engine::StringSink diag;
        auto tabA = openOn(a, diag), tabB = openOn(b, diag);
        engine::Store& undoneIn = c.undoneInA ? *tabA : *tabB;
        const char* undoneHero = c.undoneInA ? "2" : "3";
        c.play(*tabA, *tabB);
        const std::uint64_t changesBefore = undoneIn.outsideChanges();
        goRound(a, *tabA, b, *tabB);
        EXPECT_EQ(valuesIn(site), c.after);
        EXPECT_EQ(tabA->entries(), tabB->entries()) << "both tabs see the same";
        EXPECT_EQ(undoneIn.getInt(undoneHero), 0);
        EXPECT_GT(undoneIn.outsideChanges(), changesBefore) << "what shows the store is told";
        EXPECT_EQ(diag.str(), "");
    }
}

// A tab follows the other's writes once it has seen them (a storage event, then the next
// frame's poll()), and its own later changes start from them.
TEST(WebStore, ATabFollowsTheOthersWrites) {
    Site site;
    site.truth["s"] = R"({"gold": 1000, "1": 1})";
    Tab a(site, "a"), b(site, "b");
    engine::StringSink diag;
    auto tabA = openOn(a, diag), tabB = openOn(b, diag);
    buy(*tabA, "2", 100);
    EXPECT_EQ(tabB->getInt("gold"), 1000) << "before the event, tab B's view is its own";
    b.deliver();
    tabB->poll();
    EXPECT_EQ(tabB->getInt("gold"), 900);
    EXPECT_EQ(tabB->getInt("2"), 1);
    tabB->setInt("gold", tabB->getInt("gold") + 50);
    a.deliver();
    tabA->poll();
    EXPECT_EQ(tabA->getInt("gold"), 950);
    EXPECT_EQ(valuesIn(site), json({{"gold", 950}, {"1", 1}, {"2", 1}}));
}

// "#tabs" holds the tabs that saved within the hour: a tab long gone leaves it.
TEST(WebStore, TabsLongGoneLeaveTheEntry) {
    Site site;
    Tab a(site, "a");
    engine::StringSink diag;
    auto tabA = openOn(a, diag);
    tabA->setInt("gold", 1);
    Tab b(site, "b");
    b.clock = a.clock + 3'600'001;
    auto tabB = openOn(b, diag);
    tabB->setInt("gold", 2);
    const json tabs = json::parse(site.truth.at("s"))["#tabs"];
    EXPECT_EQ(tabs.size(), 1u) << tabs;
    EXPECT_EQ(tabs["b"][0], 1);
}

}  // namespace
