// The synthesiser: its block-wise rendering, a library of scores and clip recipes, and the
// mixer that plays the engine's audio sources (over a library of the tests' own scores).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/Synth.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/Pcm.h"

namespace {

using engine::synth::Instrument;
using engine::synth::render;
using engine::synth::Score;
using engine::synth::Wave;
using namespace testing_support;  // the measures of tests/support/Pcm.h

constexpr int kRate = 22050;

// Three seconds of two voices, one of them through an echo, a note every quarter second.
Score song() {
    Score s;
    s.name = "song";
    s.length = 3.0;
    s.instruments = {Instrument{Wave::Pulse, 0.25f, 0.3f}, Instrument{Wave::Triangle, 0.5f, 0.4f}};
    s.instruments[0].echo = 0.4f;
    s.instruments[1].vibratoDepth = 0.3f;
    s.echoTime = 0.2f;
    s.echoFeedback = 0.3f;
    for (int i = 0; i < 12; ++i) {
        engine::synth::Note n;
        n.start = 0.25 * i;
        n.length = 0.24;
        n.freq = 220.0f * std::pow(2.0f, static_cast<float>(i % 5) / 12.0f);
        n.instrument = static_cast<std::uint8_t>(i % 2);
        s.notes.push_back(n);
    }
    return s;
}

// A short rising blip.
Score blip() {
    Score s;
    s.name = "blip";
    s.length = 0.15;
    s.instruments.push_back({Wave::Pulse, 0.25f, 0.32f, 0.002f, 0.13f, 0.0f, 0.01f, 0, 5, 0, 12.0f, 0});
    engine::synth::Note n;
    n.length = 0.13;
    n.freq = 330;
    s.notes.push_back(n);
    return s;
}

std::shared_ptr<engine::synth::ScoreLibrary> testScores() {
    auto scores = std::make_shared<engine::synth::ScoreLibrary>();
    scores->add("song", song);
    scores->add("blip", blip);
    return scores;
}

TEST(Synth, BlockwiseRenderingEqualsWholeRendering) {
    const Score score = song();
    const auto whole = render(score, kRate);
    engine::synth::Stream stream(score, kRate);
    std::vector<float> pieces(whole.size(), 0.0f);
    std::size_t at = 0;
    for (std::size_t block : {1u, 333u, 4096u, 77u}) {
        for (int i = 0; i < 50 && at < pieces.size(); ++i)
            at += stream.mixInto(pieces.data() + at, std::min(block, pieces.size() - at), 1.0f);
    }
    while (at < pieces.size())
        at += stream.mixInto(pieces.data() + at, std::min<std::size_t>(2048, pieces.size() - at), 1.0f);
    EXPECT_TRUE(stream.finished());
    float more = 0;
    EXPECT_EQ(stream.mixInto(&more, 1, 1.0f), 0u);
    EXPECT_EQ(pieces, whole);
}

TEST(Synth, ALibraryComposesEachScoreOnceWhenItIsFirstWanted) {
    engine::synth::ScoreLibrary scores;
    int composed = 0;
    EXPECT_TRUE(scores.add("blip", [&composed] {
        ++composed;
        return blip();
    }));
    EXPECT_FALSE(scores.add("blip", song)) << "a name keeps its first score";
    EXPECT_EQ(composed, 0);
    const Score* first = scores.named("blip");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "blip");
    scores.composeAll();
    EXPECT_EQ(scores.named("blip"), first);
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(scores.named("other"), nullptr);
}

// A sine note and a kick drum come out as their formulas say (the synthesiser reads sines from
// a table and lets its drums' decays fall sample by sample), within 2e-5 of full scale.
TEST(Synth, ASineAndAKickSoundAsTheirFormulasSay) {
    using engine::synth::Wave;
    constexpr int kAt = 48000;
    constexpr double kTwoPi = 6.283185307179586;
    const float invRate = 1.0f / kAt;
    engine::synth::Score score;
    score.length = 0.5;
    engine::synth::Instrument sine{Wave::Sine, 0.5f, 0.5f, 0, 0, 1, 0.05f};
    engine::synth::Instrument kick{Wave::Kick, 0.5f, 0.3f};
    for (const auto& [instrument, freq] : {std::pair{sine, 440.0f}, std::pair{kick, 0.0f}}) {
        SCOPED_TRACE(instrument.wave == Wave::Sine ? "sine" : "kick");
        score.instruments = {instrument};
        score.notes = {{0, 0.3, freq, 1, 0}};
        const std::vector<float> pcm = render(score, kAt);
        double phase = 0, worst = 0;
        const float dt = freq * invRate;
        for (std::size_t k = 0; k < static_cast<std::size_t>(0.3 * kAt); ++k) {
            const double t = static_cast<double>(k) / kAt;
            double want = 0;
            if (instrument.wave == Wave::Sine) {
                phase += dt;
                want = 0.5 * std::sin(kTwoPi * phase);
            } else {
                phase += (45.0 + 120.0 * std::exp(-t / 0.028)) * invRate;
                want = std::sin(kTwoPi * phase) * std::exp(-t / 0.13);
                if (k < 48) want += 0.3 * (1.0 - static_cast<double>(k) / 48.0);
                want *= 0.3;
            }
            worst = std::max(worst, std::fabs(pcm[k] - want));
        }
        EXPECT_LT(worst, 2e-5);
    }
}

TEST(Synth, RecipesRenderOtherClips) {
    const auto scores = testScores();
    auto scoreFor = [&scores](std::string_view clip, double length, std::string_view recipe) {
        return engine::synth::scoreFor(scores.get(), clip, length, recipe);
    };
    // Two notes, the second higher.
    auto two = scoreFor("coin", 0.2, R"({"wave": "square", "notes": [660, 1320], "volume": 0.5})");
    ASSERT_NE(two, nullptr);
    const auto pcm = render(*two, kRate);
    ASSERT_EQ(pcm.size(), static_cast<std::size_t>(0.2 * kRate));
    const std::size_t half = pcm.size() / 2;
    EXPECT_GT(zeroCrossings(pcm.data() + half, half), zeroCrossings(pcm.data(), half) * 3 / 2);
    EXPECT_GT(peak(pcm), 0.1f);
    EXPECT_LT(peak(pcm), 0.95f);
    // A falling glide.
    auto fall = scoreFor("hit", 0.3, R"({"wave": "triangle", "from": 800, "to": 200})");
    ASSERT_NE(fall, nullptr);
    const auto f = render(*fall, kRate);
    EXPECT_LT(zeroCrossings(f.data() + f.size() * 2 / 3, f.size() / 4), zeroCrossings(f.data(), f.size() / 4));
    // Nothing usable: no score.
    for (const char* bad :
         {"", "not json", "[1]", R"({"wave": "banjo", "from": 440})", R"({"wave": "sine"})", R"({"notes": [-5]})"})
        EXPECT_EQ(scoreFor("x", 0.2, bad), nullptr) << bad;
    EXPECT_EQ(scoreFor("x", 0, R"({"from": 440})"), nullptr);
    // A score of the library wins over any recipe; without a library there is only the recipe.
    EXPECT_EQ(scoreFor("blip", 5, R"({"from": 440})").get(), scores->named("blip"));
    EXPECT_EQ(engine::synth::scoreFor(nullptr, "blip", 5, R"({"from": 440})")->length, 5);
}

// --- The mixer over the engine's audio sources ---------------------------------------------

struct MixerTest : testing::Test, testing_support::EngineFixture {
    engine::StringSink warnings;
    std::shared_ptr<engine::synth::ScoreLibrary> scores = testScores();
    engine::AudioMixer mixer{kRate, scores, warnings};

    void SetUp() override {
        build([](engine::Registry&) {},
              {{"s",
                {{"objects",
                  {{{"name", "Main Camera"}, {"camera", {{"size", 8}, {"main", true}}}},
                   {{"name", "music"}, {"audio", {{"clip", "song"}, {"loop", true}}}},
                   {{"name", "sfx"}, {"audio", {{"clip", "blip"}}}},
                   // Longer in the scene data than the sound it makes.
                   {{"name", "long"}, {"audio", {{"clip", "long tone"}}}},
                   {{"name", "tick"}, {"audio", {{"clip", "tick"}, {"loop", true}}}},
                   {{"name", "mute"}, {"audio", {{"clip", "nothing"}}}}}}}}},
              {}, nlohmann::json::object(),
              {{"song", {{"length", 3.0}}},
               {"blip", {{"length", 0.15}}},
               {"long tone", {{"length", 2.0}, {"synth", {{"wave", "square"}, {"from", 500}}}}},
               {"tick", {{"length", 0.05}, {"synth", {{"wave", "square"}, {"from", 2000}}}}},
               {"nothing", {{"length", 1.0}}}});
        engine->loadScene(0);
        frames(1);
    }
    void play(const char* name) { obj(name).audio().play(engine->realTime()); }
    std::vector<float> mix(double seconds) {
        std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
        mixer.mix(out.data(), out.size());
        return out;
    }
};

TEST_F(MixerTest, PlaysWhatTheSourcesPlayAndStopsWithThem) {
    mixer.sync(*engine);
    EXPECT_EQ(mixer.voiceCount(), 0u);
    EXPECT_EQ(rms(mix(0.1).data(), 2205), 0.0);

    play("sfx");
    mixer.sync(*engine);
    EXPECT_EQ(mixer.voiceCount(), 1u);
    const auto alone = render(*scores->named("blip"), kRate);
    std::vector<float> out(alone.size());
    mixer.mix(out.data(), out.size());
    EXPECT_EQ(out, alone);  // at full volume, a lone voice is the clip itself

    play("music");
    mixer.sync(*engine);
    EXPECT_GT(rms(mix(0.5).data(), kRate / 2), 0.03);
    obj("music").audio().stop();
    mixer.sync(*engine);
    mix(0.01);  // fades out within a few milliseconds
    EXPECT_EQ(mixer.voiceCount(), 0u);
    EXPECT_EQ(rms(mix(0.1).data(), 2205), 0.0);
}

TEST_F(MixerTest, APlayAgainStartsTheClipOver) {
    play("sfx");
    mixer.sync(*engine);
    mix(0.1);
    frames(1);
    play("sfx");  // a later start: a new blip
    mixer.sync(*engine);
    const auto out = mix(0.15);
    const auto fresh = render(*scores->named("blip"), kRate);
    // After the old voice's short fade, only the new one from its start is heard.
    for (std::size_t i = kRate / 100; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], fresh[i]) << i;
}

TEST_F(MixerTest, MasterVolumeSilencesMusicAndEffectsAlike) {
    play("music");
    play("sfx");
    engine->setMasterVolume(0);
    mixer.sync(*engine);
    mix(0.01);
    EXPECT_EQ(rms(mix(0.1).data(), 2205), 0.0);
    engine->setMasterVolume(1);
    mixer.sync(*engine);
    EXPECT_GT(rms(mix(0.3).data(), kRate * 3 / 10), 0.03);
    engine->setMasterVolume(0.5f);
    mixer.sync(*engine);
    mix(0.01);
    const auto half = mix(0.2);
    engine->setMasterVolume(1);
    mixer.sync(*engine);
    mix(0.01);
    // The same music a moment later at full volume is about twice as loud.
    const auto full = mix(0.2);
    EXPECT_NEAR(rms(full.data(), full.size()) / rms(half.data(), half.size()), 2.0, 0.6);
}

TEST_F(MixerTest, AnEndedClipIsNotStartedAgainWhileItsSourceStillPlays) {
    play("long");
    mixer.sync(*engine);
    EXPECT_GT(rms(mix(0.1).data(), 2205), 0.01);
    mix(2.0);             // the recipe's sound is over
    mixer.sync(*engine);  // the source still plays by its length in the scene data
    EXPECT_TRUE(obj("long").audio().isPlaying(engine->realTime()));
    EXPECT_EQ(rms(mix(0.2).data(), kRate / 5), 0.0);
}

TEST_F(MixerTest, LoopingSourcesWrapAround) {
    play("tick");
    mixer.sync(*engine);
    const auto out = mix(0.5);  // ten times the clip's length
    for (int k = 0; k < 9; ++k) EXPECT_GT(rms(out.data() + k * kRate / 20 + 100, 400), 0.01) << "loop " << k;
}

TEST_F(MixerTest, AClipWithoutSoundIsReportedOnceAndSkipped) {
    play("mute");
    mixer.sync(*engine);
    mixer.sync(*engine);
    EXPECT_EQ(mixer.voiceCount(), 0u);
    EXPECT_EQ(warnings.str(), "audio: the clip 'nothing' has no sound (no built-in score, no usable recipe)\n");
}

}  // namespace
