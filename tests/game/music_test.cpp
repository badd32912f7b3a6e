// The game's music and jump sound as the synthesiser renders them: length, level, key and
// spectrum of every track, and the jump's rising blip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>

#include "engine/audio/Synth.h"
#include "game/Scores.h"
#include "tests/support/Pcm.h"

namespace {

using engine::synth::render;
using namespace testing_support;  // the measures of tests/support/Pcm.h

constexpr int kRate = 22050;

// The game's scores, each composed when a test first wants it.
const engine::synth::Score* scoreNamed(std::string_view clip) {
    static const auto scores = game::scores();
    return scores->named(clip);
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

}  // namespace
