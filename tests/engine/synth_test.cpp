// The synthesiser's music and jump sound (length, level, key and spectrum), its block-wise
// rendering, clip recipes, and the mixer that plays the engine's audio sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>
#include <sstream>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/Synth.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::synth::render;
using engine::synth::scoreNamed;

constexpr int kRate = 22050;

double rms(const float* x, std::size_t n) {
    double e = 0;
    for (std::size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return n ? std::sqrt(e / static_cast<double>(n)) : 0.0;
}

float peak(const std::vector<float>& x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

int zeroCrossings(const float* x, std::size_t n) {
    int c = 0;
    for (std::size_t i = 1; i < n; ++i) c += (x[i - 1] < 0) != (x[i] < 0);
    return c;
}

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k, w *= wl) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Average power spectrum over the whole clip (Hann windows of 8192 samples).
std::vector<double> powerSpectrum(const std::vector<float>& x) {
    constexpr std::size_t N = 8192;
    std::vector<double> p(N / 2, 0.0);
    std::vector<std::complex<double>> buf(N);
    for (std::size_t start = 0; start + N <= x.size(); start += N) {
        for (std::size_t i = 0; i < N; ++i)
            buf[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (N - 1)));
        fft(buf);
        for (std::size_t k = 0; k < N / 2; ++k) p[k] += std::norm(buf[k]);
    }
    return p;
}

double binHz(std::size_t k) { return static_cast<double>(k) * kRate / 8192.0; }

double bandShare(const std::vector<double>& p, double lo, double hi) {
    double in = 0, all = 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        all += p[k];
        if (binHz(k) >= lo && binHz(k) < hi) in += p[k];
    }
    return in / all;
}

// Energy per pitch class (0 = C) over the range where the notes live.
std::array<double, 12> chroma(const std::vector<double>& p) {
    std::array<double, 12> c{};
    for (std::size_t k = 1; k < p.size(); ++k) {
        const double f = binHz(k);
        if (f < 75 || f > 2000) continue;
        const long midi = std::lround(69 + 12 * std::log2(f / 440.0));
        c[static_cast<std::size_t>(((midi % 12) + 12) % 12)] += p[k];
    }
    return c;
}

struct TrackKey {
    const char* name;
    int tonic;                 // pitch class
    std::array<int, 7> scale;  // the mode's steps from the tonic
};

const std::array<int, 7> kMajor{0, 2, 4, 5, 7, 9, 11}, kMinor{0, 2, 3, 5, 7, 8, 10}, kDorian{0, 2, 3, 5, 7, 9, 10},
    kMixolydian{0, 2, 4, 5, 7, 9, 10}, kHarmonic{0, 2, 3, 5, 7, 8, 11}, kLydian{0, 2, 4, 6, 7, 9, 11};

// The key each piece is written in.
const std::array<TrackKey, 11> kKeys{{{"Track 1", 0, kMajor},
                                      {"Track 2", 9, kMinor},
                                      {"Track 3", 2, kDorian},
                                      {"Track 4", 7, kMixolydian},
                                      {"Track 5", 4, kMinor},
                                      {"Track 6", 5, kMajor},
                                      {"Track 7", 11, kHarmonic},
                                      {"Track 8", 3, kMajor},
                                      {"Track 9", 0, kMinor},
                                      {"Track 10", 9, kMajor},
                                      {"Track 11", 5, kLydian}}};

void PrintTo(const TrackKey& k, std::ostream* os) { *os << k.name; }

class TrackTest : public testing::TestWithParam<TrackKey> {};

TEST_P(TrackTest, HasLengthLevelKeyAndSpectrum) {
    const TrackKey& key = GetParam();
    const auto* score = scoreNamed(key.name);
    ASSERT_NE(score, nullptr);
    EXPECT_GE(score->length, 30.0);
    EXPECT_LE(score->length, 120.0);
    const auto pcm = render(*score, kRate);
    ASSERT_EQ(pcm.size(), static_cast<std::size_t>(std::llround(score->length * kRate)));

    // Loud enough, never clipping, and no second of silence before the closing bars.
    EXPECT_GT(peak(pcm), 0.3f);
    EXPECT_LT(peak(pcm), 0.95f);
    const double level = rms(pcm.data(), pcm.size());
    EXPECT_GT(level, 0.07);
    EXPECT_LT(level, 0.25);
    for (std::size_t s = 0; s + 3 * kRate <= pcm.size(); s += kRate)
        EXPECT_GT(rms(pcm.data() + s, kRate), 0.03) << "quiet second at " << s / kRate << " s";

    // Bass and drums below, melody and chords in the middle, little hiss on top.
    const auto p = powerSpectrum(pcm);
    EXPECT_GT(bandShare(p, 40, 300), 0.15);
    EXPECT_GT(bandShare(p, 300, 3000), 0.25);
    EXPECT_LT(bandShare(p, 6000, 11025), 0.05);

    // The notes are the key's: the tonic among the three strongest pitch classes, and the
    // scale's seven classes carry far more than the other five.
    const auto c = chroma(p);
    std::array<int, 12> order{};
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return c[static_cast<std::size_t>(a)] > c[static_cast<std::size_t>(b)]; });
    EXPECT_TRUE(std::find(order.begin(), order.begin() + 3, key.tonic) != order.begin() + 3)
        << "strongest classes " << order[0] << " " << order[1] << " " << order[2];
    double inScale = 0, outside = 0;
    for (int pc = 0; pc < 12; ++pc) {
        const int rel = ((pc - key.tonic) % 12 + 12) % 12;
        const bool member = std::find(key.scale.begin(), key.scale.end(), rel) != key.scale.end();
        (member ? inScale : outside) += c[static_cast<std::size_t>(pc)];
    }
    EXPECT_GT((inScale / 7) / (outside / 5), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Music, TrackTest, testing::ValuesIn(kKeys), [](const auto& info) {
    std::string n = info.param.name;
    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
    return n;
});

TEST(Synth, TracksAreDistinctPieces) {
    // Same-key pairs must still differ in tempo, so their lengths and pulse differ.
    std::vector<double> lengths;
    for (const auto& k : kKeys) lengths.push_back(scoreNamed(k.name)->length);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        for (std::size_t j = i + 1; j < lengths.size(); ++j) {
            EXPECT_GT(std::fabs(lengths[i] - lengths[j]), 0.5) << kKeys[i].name << " and " << kKeys[j].name;
        }
    }
}

TEST(Synth, JumpIsAShortRisingBlip) {
    const auto* score = scoreNamed("jump");
    ASSERT_NE(score, nullptr);
    const auto pcm = render(*score, kRate);
    ASSERT_EQ(pcm.size(), static_cast<std::size_t>(std::llround(0.15 * kRate)));
    EXPECT_GT(peak(pcm), 0.2f);
    EXPECT_LT(peak(pcm), 0.95f);
    const std::size_t w = kRate / 25;  // 40 ms
    const int early = zeroCrossings(pcm.data(), w);
    const int late = zeroCrossings(pcm.data() + 2 * w, w);
    EXPECT_GT(late, early * 3 / 2) << "pitch should rise";
    EXPECT_LT(rms(pcm.data() + pcm.size() - kRate / 200, kRate / 200), 0.01) << "should end in silence";
}

TEST(Synth, BlockwiseRenderingEqualsWholeRendering) {
    const auto* score = scoreNamed("Track 3");
    const auto whole = render(*score, kRate);
    engine::synth::Stream stream(*score, kRate);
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

TEST(Synth, RecipesRenderOtherClips) {
    using engine::synth::scoreFor;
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
    // A built-in name wins over any recipe.
    EXPECT_EQ(scoreFor("jump", 5, R"({"from": 440})").get(), scoreNamed("jump"));
}

// --- The mixer over the engine's audio sources ---------------------------------------------

struct MixerTest : testing::Test, testing_support::EngineFixture {
    std::ostringstream warnings;
    engine::AudioMixer mixer{kRate, warnings};

    void SetUp() override {
        build([](engine::Registry&) {},
              {{"s",
                {{"objects",
                  {{{"name", "Main Camera"}, {"camera", {{"size", 8}, {"main", true}}}},
                   {{"name", "music"}, {"audio", {{"clip", "Track 1"}, {"loop", true}}}},
                   {{"name", "sfx"}, {"audio", {{"clip", "jump"}}}},
                   // Longer in the scene data than the sound it makes.
                   {{"name", "long"}, {"audio", {{"clip", "jump long"}}}},
                   {{"name", "tick"}, {"audio", {{"clip", "tick"}, {"loop", true}}}},
                   {{"name", "mute"}, {"audio", {{"clip", "nothing"}}}}}}}}},
              {}, nlohmann::json::object(),
              {{"Track 1", {{"length", scoreNamed("Track 1")->length}}},
               {"jump", {{"length", 0.15}}},
               {"jump long", {{"length", 2.0}, {"synth", {{"wave", "square"}, {"from", 500}}}}},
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
    const auto alone = render(*scoreNamed("jump"), kRate);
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
    play("sfx");  // a later start: a new jump
    mixer.sync(*engine);
    const auto out = mix(0.15);
    const auto fresh = render(*scoreNamed("jump"), kRate);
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
