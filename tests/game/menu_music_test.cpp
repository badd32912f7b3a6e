// The music player and the music panel's entries.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Keys.h"
#include "tests/support/menu_fixture.h"

namespace {

class MusicPanel : public testing::Test, public menu_testing::MenuWorld {
protected:
    menu::music_plays& player() { return obj("_MUSIC").get<menu::music_plays>(); }
    engine::AudioSource& source() { return obj("_MUSIC").audio(); }
    // The source keeps its clip after the end, so the name counts only while the clip is still
    // sounding; otherwise the result is empty.
    std::string playing() {
        const engine::AudioSource& a = source();
        return a.isPlaying(engine->realTime()) ? a.clip.clip->name : "";
    }
    // Empty means that no track is chosen, which is how random play looks.
    std::string chosen() {
        const engine::ClipRef c = player().current_track;
        return c ? c.clip->name : "";
    }
    // Returns each lit entry, so comparing with a list of one also proves that the others are
    // dark.
    std::vector<std::string> highlighted() {
        std::vector<std::string> out;
        for (const auto& t : menu_testing::trackEntryNames()) {
            if (obj(t).sprite().color.a > 0) out.push_back(t);
        }
        return out;
    }
};

TEST_F(MusicPanel, EntriesChooseTheTrackOrRandomPlayOrSilence) {
    struct Case {
        std::vector<std::string> presses;
        std::string chosen;
        float volume;
        int volumeOff;
        std::string highlight;
    };
    // Silence leaves the choice alone: "Track 12" after "Track 5" still has "Track 5" chosen,
    // while on its own it has none. Another entry after silence brings the volume back to 1 and
    // clears the stored switch.
    const std::vector<Case> cases = {
        {{"Track 3"}, "Track 3", 1, 0, "Track 3"},
        {{"Track 11"}, "Track 11", 1, 0, "Track 11"},
        {{"Track 3", "Track"}, "", 1, 0, "Track"},
        {{"Track 12"}, "", 0, 1, "Track 12"},
        {{"Track 5", "Track 12"}, "Track 5", 0, 1, "Track 12"},  // the chosen track runs on unheard
        {{"Track 12", "Track 2"}, "Track 2", 1, 0, "Track 2"},
        {{"Track 12", "Track"}, "", 1, 0, "Track"},
    };
    for (const Case& c : cases) {
        fresh();
        buildMenu();
        frames(1);
        for (const auto& p : c.presses) press(p);
        EXPECT_EQ(chosen(), c.chosen) << c.presses.back();
        EXPECT_EQ(engine->masterVolume(), c.volume) << c.presses.back();
        EXPECT_EQ(key(keys::volume_off), c.volumeOff);
        EXPECT_EQ(highlighted(), std::vector<std::string>{c.highlight}) << c.presses.back();
        EXPECT_EQ(controller().pendingAction(), c.presses.back());
    }
}

TEST_F(MusicPanel, ChoosingATrackRestartsItAndRandomPlayLetsTheCurrentClipFinish) {
    buildMenu();
    frames(1);
    press("Track 2");
    EXPECT_EQ(playing(), "Track 2");
    // Lets time pass, so that a restart gets a later start time than the first one.
    frames(30);
    const double first = source().startedAt();
    press("Track 2");
    EXPECT_GT(source().startedAt(), first) << "the same track starts again from its beginning";

    const double started = source().startedAt();
    // Clears the choice without touching the source, so the clip and its start time stay the same.
    press("Track");
    frames(1);
    EXPECT_EQ(playing(), "Track 2") << "random play waits for the clip to end";
    EXPECT_EQ(source().startedAt(), started);
}

TEST_F(MusicPanel, AChosenTrackRepeatsAndRandomPlayNeverPicksTheEleventh) {
    buildMenu();
    frames(1);
    press("Track 1");  // 3 s long
    // 20 frames of 0.25 s make 5 s, so the 3 s clip has ended once and is in its second round.
    frames(20, 0.25);
    EXPECT_EQ(playing(), "Track 1");
    EXPECT_GT(source().startedAt(), 3.0) << "it started again after its end";

    press("Track");
    std::set<std::string> heard;
    // 6000 steps of 0.3 s cover 1800 s of play, sampled often enough to catch each clip. The
    // choice is random, so the test asks for eight names and not for all ten.
    for (int i = 0; i < 6000; ++i) {
        frames(1, 0.3);
        heard.insert(playing());
    }
    EXPECT_EQ(heard.count("Track 11"), 0u);
    EXPECT_GE(heard.size(), 8u) << "random play goes through the first ten clips";
}

TEST_F(MusicPanel, StoredSilenceHoldsFromTheFirstFrameAndThePlayerSurvivesLoads) {
    buildMenu();
    store->setInt(keys::volume_off, 1);
    frames(1);
    EXPECT_EQ(engine->masterVolume(), 0);
    // Opens the panel directly, without a press. The lit entry has to come from the stored switch,
    // as nothing was chosen in this visit.
    controller().MusicSelected("music");
    EXPECT_EQ(highlighted(), std::vector<std::string>{"Track 12"});
    // Loading another scene must leave the player object in place and still sounding.
    engine->loadScene("1");
    frames(2);
    ASSERT_TRUE(engine->find("_MUSIC"));
    EXPECT_FALSE(playing().empty()) << "the music goes on in the run";
}

TEST_F(MusicPanel, ATrackEntryWithoutItsClipStopsBeforeAnythingChanges) {
    buildMenu();
    frames(1);
    // Four clips are too few for entry 9 but enough for entry 3. After the failed press the
    // choice, the sound and the lit entry must all still be those of "Track 3", so the clip is
    // looked up before any of them changes.
    player().otherClip.resize(4);
    press("Track 3");
    press("Track 9");
    EXPECT_EQ(chosen(), "Track 3");
    EXPECT_EQ(playing(), "Track 3");
    EXPECT_EQ(highlighted(), std::vector<std::string>{"Track 3"});
}

}  // namespace
