// The replay's compact form and its code: what goes in comes out, steady frames cost nothing,
// and anything that is not a sound replay is one clear line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/replay/Replay.h"
#include "engine/replay/Shelf.h"
#include "engine/replay/StoreTap.h"

namespace {

using engine::Replay;

Replay sample() {
    Replay r;
    r.dataVersion = 0xDEADBEEF;
    r.scene = "timelaps";
    r.mode = 3;
    r.result = 57;
    r.store = {{"CurrentHero", 4}, {"Gift", std::string("18")}, {"gold", -12}, {"hard", std::nullopt}, {"lvl_type", 3}};
    r.seed = 4'000'000'000u;
    r.gravityX = -9.81f;
    r.gravityY = 0;
    r.timeScale = 1;
    r.gameTime = 123.456789012345;
    r.spans = {{600, 1.0f / 60, false}, {1, 0.05f, false}, {300, 1.0f / 60, true}, {20, 1.0f / 60, false}};
    r.presses = {{0, 225, 400}, {1, 225, 400}, {77, 10, 790}, {920, -3, 812}};
    return r;
}

// The binary form of `r` with its body changed by `edit` and its check made right again.
std::string reworked(const Replay& r, const std::function<void(std::string&)>& edit) {
    std::string bytes = engine::encode(r);
    std::string body = bytes.substr(0, bytes.size() - 4);
    edit(body);
    const std::uint32_t check = engine::replayChecksum(body);
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(check >> (8 * i)));
    return body;
}

TEST(Replay, WhatIsWrittenIsReadBackInBothForms) {
    const Replay r = sample();
    EXPECT_EQ(engine::decode(engine::encode(r)), r);
    const std::string code = engine::toCode(r);
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << code;
    EXPECT_EQ(engine::fromCode(code), r);
    EXPECT_EQ(engine::fromCode("  " + code + "\r\n"), r) << "a code pasted with its line break";
}

TEST(Replay, SteadyFramesCostNothingAndTheTapePlaysBackWhatItTook) {
    engine::ReplayTape tape;
    for (int i = 0; i < 3600; ++i) {
        tape.frame(1.0f / 60, false);
        if (i % 60 == 30) tape.press({100.4f + static_cast<float>(i % 7), 700.6f});
    }
    tape.frame(0.1f, false);  // a hitch
    tape.frame(1.0f / 60, true);
    Replay r;
    r.scene = "1";
    r.spans = tape.spans();
    r.presses = tape.presses();
    ASSERT_EQ(r.spans.size(), 3u);
    EXPECT_EQ(r.frames(), 3602);
    EXPECT_NEAR(r.seconds(), 60.1, 1e-3) << "suspended frames are not play";
    EXPECT_EQ(r.presses[0].frame, 30);
    EXPECT_EQ(r.presses[0].x, 102) << "a press is kept at a whole pixel";
    EXPECT_EQ(r.presses[0].y, 701);

    Replay oneFrame = r;
    oneFrame.spans = {{1, 1.0f / 60, false}};
    oneFrame.presses.clear();
    Replay minute = r;
    minute.spans = {{3600, 1.0f / 60, false}};
    minute.presses.clear();
    EXPECT_LE(engine::encode(minute).size(), engine::encode(oneFrame).size() + 1) << "a steady minute is one span";
    EXPECT_LT(engine::encode(r).size(), 400u) << "a minute with a tap a second";

    engine::ReplayCursor cursor(r);
    std::optional<engine::Vec2> press;
    int presses = 0;
    while (!cursor.done()) {
        const std::int64_t frame = cursor.frame();
        const Replay::Span s = cursor.next(press);
        if (frame < 3600) {
            EXPECT_EQ(s.delta, 1.0f / 60);
        }
        EXPECT_EQ(s.suspended, frame == 3601);
        if (press) {
            EXPECT_EQ(frame % 60, 30);
            ++presses;
        }
    }
    EXPECT_EQ(presses, 60);
    EXPECT_EQ(cursor.frame(), 3602);
}

// Each bad input gives a ReplayError (never another exception) whose one line says what is wrong.
TEST(Replay, BadInputIsOneClearLine) {
    const Replay r = sample();
    const std::string bytes = engine::encode(r);
    const std::string code = engine::toCode(r);
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x10;
    std::string flippedCode = code;
    flippedCode[code.size() / 2] = flippedCode[code.size() / 2] == 'A' ? 'B' : 'A';

    struct Case {
        const char* what;
        std::function<Replay()> read;
        const char* says;
    };
    auto asCode = [](std::string c) { return [c] { return engine::fromCode(c); }; };
    auto asBytes = [](std::string b) { return [b] { return engine::decode(b); }; };
    const Case cases[] = {
        {"empty code", asCode("   "), "the replay code is empty"},
        {"a letter no code has", asCode(code.substr(0, 10) + "*" + code.substr(10)), "letter 11 ('*')"},
        {"a line break inside", asCode(code.substr(0, 10) + "\n" + code.substr(10)), "letter 11 ('\\x0A')"},
        {"cut short by a letter", asCode(code.substr(0, code.size() - 1)), "damaged or incomplete"},
        {"cut short by a third", asCode(code.substr(0, code.size() * 2 / 3)), "damaged or incomplete"},
        {"a letter changed", asCode(flippedCode), "damaged or incomplete"},
        {"a bit flipped", asBytes(flipped), "damaged or incomplete"},
        {"four bytes", asBytes(bytes.substr(0, 4)), "cut short"},
        {"too long a code", asCode(std::string(400'000, 'A')), "too long"},
        {"too large", asBytes(std::string(engine::ReplayLimits::kMaxBytes + 1, '\1')), "too large"},
        {"a newer format", asBytes(reworked(r, [](std::string& b) { b[0] = 2; })), "newer version of the game"},
        {"format zero", asBytes(reworked(r, [](std::string& b) { b[0] = 0; })), "format 0 is not one"},
        {"bytes after the end", asBytes(reworked(r, [](std::string& b) { b += "x"; })), "bytes after its end"},
        {"ends inside a number", asBytes(reworked(r, [](std::string& b) { b.resize(b.size() - 1); })),
         "ends in the middle"},
        {"a number of eleven bytes",
         asBytes(reworked(r, [](std::string& b) { b.replace(5, 1, std::string(11, '\xff')); })),
         "a number is too long"},
        // The scene name's length byte (after the format and the data version) made huge.
        {"a name longer than the replay", asBytes(reworked(r, [](std::string& b) { b.replace(5, 1, "\xff\x01"); })),
         "the scene name is too long"},
        {"no scene", asBytes(reworked(Replay{}, [](std::string&) {})), "names no scene"},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.what << ": read as a replay";
        } catch (const engine::ReplayError& e) {
            const std::string line = e.what();
            EXPECT_NE(line.find(c.says), std::string::npos) << c.what << ": " << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << c.what << ": " << line;
        }
    }
}

// Values a sound check can still carry: each is refused before it is used or allocated.
TEST(Replay, HostileValuesAreRefused) {
    auto refused = [](Replay r, const char* says) {
        try {
            engine::decode(engine::encode(r));
            ADD_FAILURE() << says << ": read as a replay";
        } catch (const engine::ReplayError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    };
    Replay r = sample();
    r.spans[1].delta = std::numeric_limits<float>::quiet_NaN();
    refused(r, "a frame delta is out of range");
    r = sample();
    r.spans[0].frames = engine::ReplayLimits::kMaxFrames;
    refused(r, "too many frames");
    r = sample();
    r.presses.back().frame = r.frames();
    refused(r, "a press lies beyond its frames");
    r = sample();
    r.presses[2].x = 1 << 24;
    refused(r, "far off the screen");
    r = sample();
    std::swap(r.store[0], r.store[1]);
    refused(r, "out of order");
    r = sample();
    r.store.insert(r.store.begin(), {"", 1});
    refused(r, "a store key is empty");
    r = sample();
    r.store.emplace_back("zz", std::string(5000, 'x'));
    refused(r, "a store text is too long");
    r = sample();
    r.timeScale = -1;
    refused(r, "the time scale");
    r = sample();
    r.gameTime = std::numeric_limits<double>::infinity();
    refused(r, "the game time");
    r = sample();
    r.spans.clear();
    refused(r, "no frames");
}

// The store a run was played on, as a replay needs it: what the run found at its start, and a
// copy that a replay plays on without changing the game's own store.
TEST(StoreTap, NotesWhatTheRunFoundAndPlaysReplaysOnACopy) {
    auto own = engine::makeMemoryStore();
    own->setInt("gold", 40);
    own->setText("Gift", "18");
    own->setInt("Jumps", 3);
    engine::StoreTap tap(*own);
    tap.setInt("before", 1);  // not tracked yet
    tap.startTracking();
    tap.setInt("gold", tap.getInt("gold") + 5);
    EXPECT_EQ(tap.getInt("gold"), 45);
    tap.setInt("lvl_cur", 2);  // written first: the run made it
    EXPECT_EQ(tap.getInt("lvl_cur"), 2);
    EXPECT_EQ(tap.getInt("Gift"), 0) << "read as the other type";
    EXPECT_EQ(tap.getInt("hard"), 0);
    const engine::StoreTap::Noted noted = tap.stopTracking();
    const engine::StoreTap::Noted want = {{"Gift", std::string("18")}, {"gold", 40}, {"hard", std::nullopt}};
    EXPECT_EQ(noted, want) << "what each key held at the start, or that it held nothing";
    EXPECT_FALSE(tap.tracking());

    own->setInt("hard", 9);  // the store a replay starts on differs
    tap.useCopy(noted);
    EXPECT_TRUE(tap.usingCopy());
    EXPECT_TRUE(tap.isMemory());
    EXPECT_EQ(tap.getInt("gold"), 40);
    EXPECT_EQ(tap.getInt("hard"), 0) << "never written when the run was played";
    EXPECT_EQ(tap.getInt("Jumps"), 3) << "the rest is the store's";
    tap.setInt("gold", 1000);
    tap.setInt("Death", 1);
    tap.useOwn();
    EXPECT_EQ(own->getInt("gold"), 45);
    EXPECT_EQ(own->getInt("Death"), 0);
    EXPECT_EQ(tap.getInt("hard"), 9);
}

TEST(ReplayShelf, KeepsTheBestOfEachModeAndTheLastTenWithinItsBytes) {
    auto store = engine::makeMemoryStore();
    store->setInt("gold", 7);
    auto run = [](std::int32_t mode, std::int32_t result, std::size_t presses = 0, std::uint32_t version = 9) {
        Replay r = sample();
        r.dataVersion = version;
        r.mode = mode;
        r.result = result;
        r.presses.clear();
        r.spans = {{static_cast<std::int64_t>(presses + 1), 1.0f / 60, false}};
        for (std::size_t i = 0; i < presses; ++i)
            r.presses.push_back({static_cast<std::int64_t>(i), static_cast<std::int32_t>(i % 450), 10});
        return r;
    };
    {
        engine::ReplayShelf shelf(*store, 9);
        shelf.keep(run(3, 40, 0, 8));  // another version of the game: never the best
        shelf.keep(run(3, 20));
        shelf.keep(run(3, 20));  // as good is not better
        shelf.keep(run(1, 5));
        shelf.keep(run(3, 30));
        ASSERT_TRUE(shelf.best(3));
        EXPECT_EQ(shelf.best(3)->result, 30);
        EXPECT_EQ(shelf.best(1)->result, 5);
        EXPECT_FALSE(shelf.best(11));
        for (int i = 0; i < 12; ++i) shelf.keep(run(1, 1));
        EXPECT_EQ(shelf.last().size(), engine::ReplayShelf::kLastRuns);
        shelf.setGhosts(false);
    }
    engine::ReplayShelf again(*store, 9);
    EXPECT_EQ(again.best(3)->result, 30) << "read back from the store";
    EXPECT_EQ(again.last().size(), engine::ReplayShelf::kLastRuns);
    EXPECT_FALSE(again.ghosts());
    EXPECT_EQ(store->entries().size(), 1u) << "the game's keys untouched";

    // Long runs: the oldest go until the codes fit, the newest best stays.
    for (int i = 0; i < 8; ++i) again.keep(run(111, 100 + i, 60000));
    EXPECT_LE(again.bytes(), engine::ReplayShelf::kMostBytes);
    EXPECT_EQ(again.best(111)->result, 107);
    EXPECT_FALSE(again.best(3)) << "the oldest best went first";
    std::size_t inStore = 0;
    for (const auto& [name, code] : store->replays()) inStore += name == "ghosts" ? 0 : code.size();
    EXPECT_EQ(inStore, again.bytes());
}

}  // namespace
