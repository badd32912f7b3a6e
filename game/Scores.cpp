/*
 * Composes the game's music and its jump sound as lists of timed notes for the synthesiser. Each
 * Style row in kTracks goes to a Composer, which draws a verse tune and a chorus tune from the
 * row's seed and lays them out in sections with bass, drums and arpeggios. Pitches stay scale
 * degrees until midi() and midiToHz() turn them into frequencies, and positions stay bars and
 * sixteenths until time() turns them into seconds. The random numbers are drawn in a fixed order,
 * so a style gives the same song each time; one more or one fewer draw changes the melody from
 * there on.
 */
#include "game/Scores.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace game {

using engine::synth::Instrument;
using engine::synth::Note;
using engine::synth::Score;
using engine::synth::Wave;

namespace {

// Note 69 is 440 Hz and twelve semitones double it: 72 gives 440 * 2^(3/12), about 523 Hz.
float midiToHz(int midi) { return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f); }

// Our own small random source: the same numbers on every platform and standard library.
class Rng {
public:
    // A zero state would stay zero under the shifts and xors of next(), so a zero seed is
    // replaced.
    explicit Rng(std::uint32_t seed) : s_(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // With n of 1 or less no number is drawn, so the sequence does not move on.
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }  // [0, 1)

private:
    std::uint32_t s_;
};

// Each track is a style (key, mode, tempo, chords, grooves, a seed); the composer turns it
// into a song: intro, verse, chorus, verse with a second voice, chorus with arpeggios, outro.
// Melodies are built from a two-bar motif that is repeated over the next chords (moved with
// the harmony, strong beats snapped onto chord tones) and closed by a cadence.

enum class Mode { Major, Minor, Dorian, Mixolydian, HarmonicMinor, Lydian };
enum class Bass { Octaves, RootFifth, Walk, Syncopated, Half };
enum class Drums { Rock, Drive, Four, Break, Half };
enum class Pace { Calm, Mid, Busy };

struct Style {
    const char* name;
    int bpm;
    int tonic;  // MIDI note of the tonic in the lead's octave
    Mode mode;
    std::array<int, 8> verse;  // chord of each bar: scale degree of its root (0 = I)
    std::array<int, 8> chorus;
    Pace pace;
    Bass bass;
    Drums drums;
    float verseDuty, chorusDuty;
    float swing;  // delay of the off-beat eighths, in sixteenths
    // Starts the track's random numbers; another value gives other rhythms and another melody over
    // the same chords.
    std::uint32_t seed;
};

// Eleven distinct pieces: different keys, modes, tempi, harmony and grooves.
const std::array<Style, 11> kTracks{{
    // Bright and rising: the classic four chords in C major.
    {"Track 1",
     132,
     72,
     Mode::Major,
     {0, 4, 5, 3, 0, 4, 5, 3},
     {3, 4, 2, 5, 3, 4, 0, 0},
     Pace::Mid,
     Bass::Octaves,
     Drums::Rock,
     0.25f,
     0.125f,
     0,
     11},
    // Driving A minor chase.
    {"Track 2",
     150,
     69,
     Mode::Minor,
     {0, 5, 2, 6, 0, 5, 2, 6},
     {5, 6, 0, 0, 5, 6, 2, 4},
     Pace::Busy,
     Bass::Syncopated,
     Drums::Drive,
     0.125f,
     0.25f,
     0,
     23},
    // Laid-back D dorian groove with a swing.
    {"Track 3",
     112,
     74,
     Mode::Dorian,
     {0, 3, 0, 3, 0, 3, 6, 3},
     {6, 3, 0, 0, 6, 3, 4, 4},
     Pace::Mid,
     Bass::Walk,
     Drums::Break,
     0.5f,
     0.25f,
     0.35f,
     37},
    // Sunny G mixolydian on a four-to-the-floor beat.
    {"Track 4",
     140,
     67,
     Mode::Mixolydian,
     {0, 6, 3, 0, 0, 6, 3, 0},
     {3, 0, 6, 0, 3, 0, 4, 4},
     Pace::Mid,
     Bass::RootFifth,
     Drums::Four,
     0.25f,
     0.5f,
     0,
     41},
    // Slow, wistful E minor.
    {"Track 5",
     96,
     76,
     Mode::Minor,
     {0, 3, 6, 2, 5, 3, 4, 4},
     {5, 6, 0, 0, 5, 6, 2, 4},
     Pace::Calm,
     Bass::Half,
     Drums::Half,
     0.5f,
     0.25f,
     0,
     53},
    // Fast F major sprint.
    {"Track 6",
     168,
     65,
     Mode::Major,
     {0, 3, 4, 3, 0, 3, 4, 4},
     {5, 3, 0, 4, 5, 3, 0, 4},
     Pace::Busy,
     Bass::Octaves,
     Drums::Drive,
     0.125f,
     0.25f,
     0,
     67},
    // B harmonic minor, a little exotic.
    {"Track 7",
     124,
     71,
     Mode::HarmonicMinor,
     {0, 3, 4, 0, 0, 3, 4, 4},
     {5, 3, 4, 0, 5, 3, 4, 4},
     Pace::Mid,
     Bass::Syncopated,
     Drums::Rock,
     0.25f,
     0.5f,
     0,
     79},
    // Easy Eb major stroll, swung half-time.
    {"Track 8",
     104,
     75,
     Mode::Major,
     {0, 2, 3, 4, 0, 2, 3, 3},
     {3, 4, 5, 0, 3, 4, 5, 4},
     Pace::Calm,
     Bass::Walk,
     Drums::Half,
     0.5f,
     0.125f,
     0.25f,
     83},
    // C minor dance loop.
    {"Track 9",
     128,
     72,
     Mode::Minor,
     {0, 6, 5, 6, 0, 6, 5, 6},
     {5, 2, 6, 0, 5, 2, 6, 6},
     Pace::Mid,
     Bass::Octaves,
     Drums::Four,
     0.25f,
     0.125f,
     0,
     97},
    // A major shuffle round the circle of fifths.
    {"Track 10",
     118,
     69,
     Mode::Major,
     {0, 5, 1, 4, 0, 5, 1, 4},
     {3, 0, 1, 4, 3, 0, 4, 0},
     Pace::Mid,
     Bass::Walk,
     Drums::Rock,
     0.5f,
     0.25f,
     0.33f,
     101},
    // Dreamy F lydian, wide and floating.
    {"Track 11",
     144,
     65,
     Mode::Lydian,
     {0, 1, 0, 1, 5, 1, 0, 0},
     {5, 4, 1, 0, 5, 4, 1, 1},
     Pace::Busy,
     Bass::RootFifth,
     Drums::Break,
     0.125f,
     0.5f,
     0,
     113},
}};

// Semitones above the tonic for the seven degrees of a scale. The arrays are static, which lets a
// Composer keep a reference to the one it is given.
const std::array<int, 7>& modeSteps(Mode m) {
    static const std::array<int, 7> major{0, 2, 4, 5, 7, 9, 11}, minor{0, 2, 3, 5, 7, 8, 10},
        dorian{0, 2, 3, 5, 7, 9, 10}, mixolydian{0, 2, 4, 5, 7, 9, 10}, harmonic{0, 2, 3, 5, 7, 8, 11},
        lydian{0, 2, 4, 6, 7, 9, 11};
    switch (m) {
        case Mode::Major:
            return major;
        case Mode::Minor:
            return minor;
        case Mode::Dorian:
            return dorian;
        case Mode::Mixolydian:
            return mixolydian;
        case Mode::HarmonicMinor:
            return harmonic;
        case Mode::Lydian:
            return lydian;
    }
    return major;
}

// Rounds down for negative `a` too, where the built-in division rounds toward zero; `b` must be
// positive. floorDiv(-1, 7) is -1 and floorMod(-1, 7) is 6: the degree below the tonic is the
// seventh step of the octave beneath.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int floorMod(int a, int b) { return a - floorDiv(a, b) * b; }

// A step within a bar and its length, both in sixteenths.
struct Beat {
    int step, len;
};
using Rhythm = std::vector<Beat>;

// One-bar rhythms to draw from. Within a bar the beats rise in step, do not overlap and end by
// step 16; a bar may open with a rest. Adding, removing or reordering entries changes the tunes of
// the tracks that use that table.
const std::vector<Rhythm>& rhythms(Pace p) {
    static const std::vector<Rhythm> calm{{{0, 4}, {4, 4}, {8, 8}},
                                          {{0, 6}, {6, 2}, {8, 8}},
                                          {{0, 4}, {4, 2}, {6, 2}, {8, 8}},
                                          {{0, 8}, {8, 4}, {12, 4}},
                                          {{0, 4}, {4, 4}, {8, 4}, {12, 4}}};
    static const std::vector<Rhythm> mid{{{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}, {12, 4}},
                                         {{0, 3}, {3, 3}, {6, 2}, {8, 4}, {12, 4}},
                                         {{0, 6}, {6, 2}, {8, 2}, {10, 2}, {12, 4}},
                                         {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 2}, {14, 2}},
                                         {{2, 2}, {4, 4}, {8, 2}, {10, 2}, {12, 4}}};
    static const std::vector<Rhythm> busy{{{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 2}},
                                          {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {6, 2}, {8, 3}, {11, 3}, {14, 2}},
                                          {{0, 3}, {3, 3}, {6, 3}, {9, 3}, {12, 4}},
                                          {{2, 2}, {4, 2}, {6, 4}, {10, 2}, {12, 4}},
                                          {{0, 2}, {2, 1}, {3, 1}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}}};
    switch (p) {
        case Pace::Calm:
            return calm;
        case Pace::Mid:
            return mid;
        case Pace::Busy:
            return busy;
    }
    return mid;
}

// Bars that close a phrase: fewer, longer notes.
const std::vector<Rhythm>& endings() {
    // The four entries match the below(4) draws in motif() and phrase(); a changed count must be
    // changed there too.
    static const std::vector<Rhythm> e{
        {{0, 4}, {4, 12}}, {{0, 12}}, {{0, 2}, {2, 2}, {4, 12}}, {{0, 6}, {6, 2}, {8, 8}}};
    return e;
}

// Used for the chorus, so that it moves more than the verse unless the verse is already Busy.
Pace busier(Pace p) { return p == Pace::Calm ? Pace::Mid : Pace::Busy; }

// A melody note: position in sixteenths from the start of its phrase, length, scale degree
// relative to the tonic (7 is the octave above).
struct MelNote {
    int step, len, deg;
};

// Builds one song from one style. It keeps a reference to the Style, which must outlive it, and
// serves for a single compose(), which moves the finished score out and leaves the random source
// advanced.
class Composer {
public:
    explicit Composer(const Style& s) : s_(s), steps_(modeSteps(s.mode)), rng_(s.seed) {
        // Seconds per sixteenth: a beat is 60 / bpm and holds four of them, so 150 bpm gives 0.1
        // s.
        stepSec_ = 60.0 / s.bpm / 4.0;
        score_.name = s.name;
        score_.echoTime = static_cast<float>(stepSec_ * 3);  // a dotted eighth
        score_.echoFeedback = 0.3f;
        score_.gain = 0.72f;
        auto& in = score_.instruments;
        // A note names its instrument by its index in this list, so the order of the enum below
        // and these slots belong together.
        in.resize(kInstruments);
        in[kLead] = {Wave::Pulse, s.verseDuty, 0.19f, 0.004f, 0.12f, 0.65f, 0.07f, 0.12f, 5.5f, 0.18f, 0, 0.32f};
        in[kLeadB] = {Wave::Pulse, s.chorusDuty, 0.19f, 0.004f, 0.1f, 0.7f, 0.07f, 0.14f, 6.0f, 0.15f, 0, 0.32f};
        in[kHarmony] = {Wave::Pulse, 0.5f, 0.08f, 0.006f, 0.15f, 0.6f, 0.08f, 0, 5, 0, 0, 0.2f};
        in[kBass] = {Wave::Triangle, 0.5f, 0.26f, 0.002f, 0.06f, 0.85f, 0.03f, 0, 5, 0, 0, 0};
        in[kArp] = {Wave::Pulse, 0.125f, 0.05f, 0.002f, 0.07f, 0.35f, 0.03f, 0, 5, 0, 0, 0.25f};
        // The drums give just the first three values; the remaining fields keep the defaults of
        // Instrument.
        in[kKick] = {Wave::Kick, 0.5f, 0.3f};
        in[kSnare] = {Wave::Snare, 0.5f, 0.2f};
        in[kHat] = {Wave::Hat, 0.5f, 0.09f};
    }

    // Lays the song out bar by bar: 2 of intro, four sections of 8 and 2 of outro, 36 in all. At
    // 150 bpm that is 36 * 16 * 0.1 = 57.6 s.
    Score compose() {
        int bar = 0;
        // Intro: bass and arpeggio, the drums come in on the second bar with a fill.
        for (int i = 0; i < 2; ++i) {
            bass(bar + i, s_.verse[i], s_.verse[i + 1]);
            arpeggio(bar + i, s_.verse[i]);
            if (i == 1)
                drums(bar + i, true);
            else
                hats(bar + i);
        }
        bar += 2;
        // Both tunes are drawn once, verse first, and used twice, so the repeats are the same
        // melody. Swapping these two lines would change both tunes, since they share one random
        // source.
        const auto verseTune = phrase(s_.verse, s_.pace, 0);
        const auto chorusTune = phrase(s_.chorus, busier(s_.pace), 3);
        section(bar, s_.verse, verseTune, kLead, false, false);
        bar += 8;
        // The first chorus has arpeggios too, unless the style is Busy; the second has them in
        // every style.
        section(bar, s_.chorus, chorusTune, kLeadB, false, s_.pace != Pace::Busy);
        bar += 8;
        section(bar, s_.verse, verseTune, kLead, true, false);
        bar += 8;
        section(bar, s_.chorus, chorusTune, kLeadB, true, true);
        bar += 8;
        outro(bar);
        bar += 2;
        // Counted in bars, not taken from the last note, so the silence that ends the outro is
        // part of the length.
        score_.length = bar * 16 * stepSec_;
        // The sections add their notes part by part, melody first and then bass and drums, so the
        // list is out of time order until here. The stable sort keeps notes with equal starts in
        // the order they were added, which makes the result the same everywhere.
        std::stable_sort(score_.notes.begin(), score_.notes.end(),
                         [](const Note& a, const Note& b) { return a.start < b.start; });
        // A member is not moved by a plain return; without std::move the whole note list would be
        // copied.
        return std::move(score_);
    }

private:
    enum : std::uint8_t { kLead, kLeadB, kHarmony, kBass, kArp, kKick, kSnare, kHat, kInstruments };

    // Splits a degree into octave and scale step. With tonic 72 in major, degree 7 is 72 + 12 + 0
    // = 84 and degree -1 is 72 - 12 + 11 = 71.
    int midi(int deg, int octaveShift = 0) const {
        return s_.tonic + 12 * (floorDiv(deg, 7) + octaveShift) + steps_[static_cast<std::size_t>(floorMod(deg, 7))];
    }
    bool chordTone(int deg, int chord) const {
        // A chord is the triad of steps 0, 2 and 4 above its root, in any octave. For chord 4,
        // degree 8 counts, as 8 - 4 = 4.
        const int d = floorMod(deg - chord, 7);
        return d == 0 || d == 2 || d == 4;
    }
    // The chord tone nearest to `deg` (the lower one on a tie).
    int snap(int deg, int chord) const {
        // No degree is more than one step from a chord tone, so the search ends by dist = 1. Over
        // chord 0, degree 1 ties between 0 and 2 and gives 0, while 6 gives 7.
        for (int dist = 0; dist < 4; ++dist) {
            if (chordTone(deg - dist, chord)) return deg - dist;
            if (chordTone(deg + dist, chord)) return deg + dist;
        }
        return deg;
    }
    double time(int bar, int step) const {
        double t = (bar * 16 + step) * stepSec_;
        // Swing delays steps 2, 6, 10 and 14 and leaves the others. Every part takes its start
        // from here, so all of them lean together. Track 3 at 112 bpm has 0.134 s steps and delays
        // these by 0.35 of one, about 0.047 s.
        if (s_.swing > 0 && floorMod(step, 4) == 2) t += s_.swing * stepSec_;
        return t;
    }
    void add(int bar, int step, int lenSteps, int midiNote, float velocity, std::uint8_t instrument,
             float gate = 0.88f) {
        Note n;
        n.start = time(bar, step);
        // The gate is the part of its slot a note sounds for; the rest separates it from the next
        // one.
        n.length = lenSteps * stepSec_ * gate;
        n.freq = midiToHz(midiNote);
        n.velocity = velocity;
        n.instrument = instrument;
        score_.notes.push_back(n);
    }
    // Drums have no pitch to set, and their length is given in seconds, so it does not stretch
    // with the tempo as add()'s does.
    void hit(int bar, int step, std::uint8_t drum, float velocity, float decay = 0.03f) {
        Note n;
        n.start = time(bar, step);
        n.length = decay;
        n.velocity = velocity;
        n.instrument = drum;
        score_.notes.push_back(n);
    }

    // A two-bar motif over two chords, moving along a contour.
    std::vector<MelNote> motif(int chordA, int chordB, Pace pace, int startDeg) {
        const auto& set = rhythms(pace);
        const Rhythm& first = set[static_cast<std::size_t>(rng_.below(static_cast<int>(set.size())))];
        // Half of the motifs close with a calmer bar from endings(); the others take a second bar
        // from the same table, which may be the first one again.
        const Rhythm& second = rng_.chance(50)
                                   ? endings()[static_cast<std::size_t>(rng_.below(4))]
                                   : set[static_cast<std::size_t>(rng_.below(static_cast<int>(set.size())))];
        // Contours: rise, fall, arch, valley.
        const int shape = rng_.below(4);
        std::vector<MelNote> out;
        // The opening note is set on a chord tone here, and the loop leaves it alone because it
        // moves from index 1 on.
        int deg = snap(startDeg, chordA);
        int count = static_cast<int>(first.size() + second.size());
        int index = 0;
        for (int half = 0; half < 2; ++half) {
            const Rhythm& r = half == 0 ? first : second;
            const int chord = half == 0 ? chordA : chordB;
            for (const Beat& b : r) {
                // Arch and valley turn at the middle of the note count over both bars, which need
                // not be the bar line.
                const bool early = index < count / 2;
                int dir = 0;
                switch (shape) {
                    case 0:
                        dir = 1;
                        break;
                    case 1:
                        dir = -1;
                        break;
                    case 2:
                        dir = early ? 1 : -1;
                        break;
                    default:
                        dir = early ? -1 : 1;
                        break;
                }
                if (index > 0) {
                    // Strong means on step 0 or 8, or held for a quarter or longer. Such notes
                    // move one or two degrees and are then snapped to the chord, which can cancel
                    // a small move; the short ones between may pass through other scale steps.
                    const bool strong = b.step % 8 == 0 || b.len >= 4;
                    if (strong) {
                        deg = snap(deg + dir * (1 + rng_.below(2)), chord);
                    } else {
                        // 15 % stay on the same degree; of the rest a fifth jump two, so 17 % move
                        // by two and 68 % by one.
                        const int move = rng_.chance(15) ? 0 : (rng_.chance(20) ? 2 : 1);
                        deg += dir * move;
                    }
                    // Stay in a singable range; turn back at its ends.
                    if (deg > 8) deg = snap(6, chord);
                    // Both limits put the note back inside the range, since snap moves by at most
                    // one: 6 lands on 5 to 7 and -1 on -2 to 0.
                    if (deg < -3) deg = snap(-1, chord);
                }
                out.push_back({half * 16 + b.step, b.len, deg});
                ++index;
            }
        }
        return out;
    }

    // The same motif over other chords: moved with the harmony, strong beats on chord tones.
    std::vector<MelNote> moved(const std::vector<MelNote>& m, int fromA, int toA, int toB) {
        // Takes the shorter way round the octave, so the tune shifts by -3 to 3 degrees. From
        // chord 0 to chord 5 the difference 5 becomes -2: down two instead of up five. Both bars
        // use this shift, and the second is fitted to its own chord just by the snapping below.
        int shift = floorMod(toA - fromA, 7);
        if (shift > 3) shift -= 7;
        std::vector<MelNote> out;
        for (MelNote n : m) {
            const int chord = n.step < 16 ? toA : toB;
            n.deg += shift;
            if (n.step % 8 == 0 || n.len >= 4) n.deg = snap(n.deg, chord);
            out.push_back(n);
        }
        return out;
    }

    // Eight bars of melody over eight chords: motif, motif moved, motif again, cadence.
    std::vector<MelNote> phrase(const std::array<int, 8>& chords, Pace pace, int startDeg) {
        std::vector<MelNote> out;
        const auto m = motif(chords[0], chords[1], pace, startDeg);
        auto append = [&out](const std::vector<MelNote>& part, int barOffset) {
            for (MelNote n : part) {
                // Steps are rebased from the motif's two bars to the phrase, so bar offset 2 adds
                // 32.
                n.step += barOffset * 16;
                out.push_back(n);
            }
        };
        append(m, 0);
        append(moved(m, chords[0], chords[2], chords[3]), 2);
        append(moved(m, chords[0], chords[4], chords[5]), 4);
        // Cadence: the motif's first bar over bar 7, then a long landing note near the tonic.
        auto close = moved(m, chords[0], chords[6], chords[7]);
        for (MelNote n : close) {
            // The notes are in step order, so the first one of the second bar ends the copy; the
            // landing fills that bar instead.
            if (n.step >= 16) break;
            n.step += 6 * 16;
            out.push_back(n);
        }
        // The landing: stepping down onto the chord tone nearest home, the tonic in the
        // octave where the melody is.
        const Rhythm& end = endings()[static_cast<std::size_t>(rng_.below(4))];
        const int last = chords[7];
        int sum = 0;
        for (const MelNote& n : out) sum += n.deg;
        // Picks the tonic nearest the average degree, rounded down after adding 3. An average of 3
        // gives floorDiv(6, 7) = 0 and home 0; an average of 4 gives floorDiv(7, 7) = 1 and home
        // 7.
        const int home = 7 * floorDiv(sum / static_cast<int>(out.size()) + 3, 7);
        // Approach from the side the melody comes from.
        const int side = out.back().deg < home ? -1 : 1;
        for (std::size_t i = 0; i < end.size(); ++i) {
            const bool final = i + 1 == end.size();
            // Counts down to 0 at the last note. With home 7, chord 0, a melody from above and a
            // three-note ending, the targets 9, 8, 7 are snapped to 9, 7, 7.
            const int away = side * static_cast<int>(end.size() - 1 - i);
            out.push_back({7 * 16 + end[i].step, end[i].len, final ? snap(home, last) : snap(home + away, last)});
        }
        return out;
    }

    void melody(int bar, const std::vector<MelNote>& tune, std::uint8_t instrument, bool harmony,
                const std::array<int, 8>& chords) {
        for (const MelNote& n : tune) {
            // A tune's steps run on over its eight bars: step 38 is bar 2, step 6.
            const int b = bar + n.step / 16;
            const int step = n.step % 16;
            const float vel = step % 4 == 0 ? 1.0f : 0.82f;
            add(b, step, n.len, midi(n.deg), vel, instrument, n.len >= 8 ? 0.95f : 0.85f);
            if (harmony) {
                // A third below, kept on the chord where the beat is strong.
                const int chord = chords[static_cast<std::size_t>(n.step / 16)];
                // Two scale degrees down, so the interval is major or minor as the scale has it.
                int h = n.deg - 2;
                if (step % 8 == 0 || n.len >= 4) h = snap(h, chord);
                add(b, step, n.len, midi(h), vel, kHarmony, 0.85f);
            }
        }
    }

    // Chords and tune must both cover eight bars. The accompaniment is built anew for each bar,
    // and the last one carries the drum fill that leads into what follows.
    void section(int bar, const std::array<int, 8>& chords, const std::vector<MelNote>& tune, std::uint8_t lead,
                 bool harmony, bool arp) {
        melody(bar, tune, lead, harmony, chords);
        for (int i = 0; i < 8; ++i) {
            // The last bar wraps round to this section's own first chord, which keeps the index in
            // range.
            const int next = chords[static_cast<std::size_t>((i + 1) % 8)];
            bass(bar + i, chords[static_cast<std::size_t>(i)], next);
            if (arp) arpeggio(bar + i, chords[static_cast<std::size_t>(i)]);
            drums(bar + i, i == 7);
        }
    }

    void bass(int bar, int chord, int nextChord) {
        // Two octaves below the lead's register. chord + 2 and chord + 4 may run past 6; midi()
        // carries them into the next octave.
        const int root = midi(chord, -2);
        const int fifth = midi(chord + 4, -2);
        const int third = midi(chord + 2, -2);
        const int octave = root + 12;
        // One scale step from the next root, on the side the line comes from: going from chord 0
        // to 3 it is degree 2, from 3 to 0 it is degree 1. A repeated chord is approached from
        // above.
        const int approach = midi(nextChord + (nextChord > chord ? -1 : 1), -2);
        auto note = [&](int step, int len, int m) {
            add(bar, step, len, m, step % 4 == 0 ? 1.0f : 0.85f, kBass, 0.8f);
        };
        switch (s_.bass) {
            case Bass::Octaves:
                for (int st = 0; st < 16; st += 2) note(st, 2, st % 4 == 0 ? root : octave);
                break;
            case Bass::RootFifth:
                note(0, 3, root), note(4, 3, fifth), note(8, 3, root), note(12, 2, fifth), note(14, 2, octave);
                break;
            case Bass::Walk:
                note(0, 4, root), note(4, 4, third), note(8, 4, fifth), note(12, 4, approach);
                break;
            case Bass::Syncopated:
                note(0, 3, root), note(3, 3, root), note(6, 2, fifth), note(8, 3, root), note(11, 3, root),
                    note(14, 2, octave);
                break;
            case Bass::Half:
                note(0, 8, root), note(8, 6, fifth), note(14, 2, approach);
                break;
        }
    }

    void arpeggio(int bar, int chord) {
        static const int pattern[8] = {0, 2, 4, 7, 4, 2, 0, 2};  // up and down the chord
        // The eight-note pattern runs twice a bar in sixteenths, an octave below the lead's
        // register; the 7 in it is the root an octave up.
        for (int st = 0; st < 16; ++st) add(bar, st, 1, midi(chord + pattern[st % 8], -1), 1.0f, kArp, 0.6f);
    }

    void hats(int bar) {
        // Eighth notes, louder on the quarters. This stands in for the whole kit in the intro's
        // first bar.
        for (int st = 0; st < 16; st += 2) hit(bar, st, kHat, st % 4 == 0 ? 1.0f : 0.7f);
    }

    void drums(int bar, bool fill) {
        const char* k = "";
        const char* sn = "";
        const char* h = "";
        // Each pattern has one character per sixteenth and must be 16 long, as the loop below
        // reads all of them. 'x' is a hit, 'o' a hat that rings longer, and any other character a
        // rest.
        switch (s_.drums) {
            case Drums::Rock:
                k = "x-------x-x-----", sn = "----x-------x---", h = "x-x-x-x-x-x-x-x-";
                break;
            case Drums::Drive:
                k = "x-x---x-x-x---x-", sn = "----x-------x---", h = "xxxxxxxxxxxxxxxx";
                break;
            case Drums::Four:
                k = "x---x---x---x---", sn = "----x-------x---", h = "--o---o---o---o-";
                break;
            case Drums::Break:
                k = "x-----x---x---x-", sn = "----x-------x---", h = "x-xxx-xxx-xxx-xx";
                break;
            case Drums::Half:
                k = "x---------x-----", sn = "--------x-------", h = "x-x-x-x-x-x-x-x-";
                break;
        }
        for (int st = 0; st < 16; ++st) {
            // The fill replaces the snare and hat patterns on the last four sixteenths with a
            // snare roll that grows from 0.55 to 0.91. The kick is tested first, so its own
            // pattern goes on underneath.
            const bool inFill = fill && st >= 12;
            if (k[st] == 'x') hit(bar, st, kKick, 1.0f);
            if (inFill) {
                hit(bar, st, kSnare, 0.55f + 0.12f * static_cast<float>(st - 12));
                continue;
            }
            if (sn[st] == 'x') hit(bar, st, kSnare, 1.0f);
            if (h[st] == 'x') hit(bar, st, kHat, st % 4 == 0 ? 1.0f : 0.65f);
            if (h[st] == 'o') hit(bar, st, kHat, 0.9f, 0.09f);
        }
    }

    // Two bars: the tonic held by lead, harmony and bass, one last hit, then silence.
    void outro(int bar) {
        // 24 steps are a bar and a half; the bass covers the same span with two notes of 8 and 16.
        // With the 0.9 gate all are released before step 24, and the final kick falls on step 16.
        add(bar, 0, 24, midi(0), 1.0f, kLead, 0.9f);
        add(bar, 0, 24, midi(4, -1), 0.9f, kHarmony, 0.9f);
        add(bar, 0, 8, midi(0, -2), 1.0f, kBass, 0.9f);
        add(bar, 8, 16, midi(0, -2), 0.9f, kBass, 0.9f);
        arpeggio(bar, 0);
        hit(bar, 0, kKick, 1.0f);
        hit(bar, 0, kHat, 1.0f, 0.12f);
        hit(bar + 1, 0, kKick, 0.8f);
    }

    // A reference, not a copy: a temporary Style handed to the constructor would leave it
    // dangling.
    const Style& s_;
    const std::array<int, 7>& steps_;
    Rng rng_;
    double stepSec_ = 0.125;
    Score score_;
};

// The hero's jump: a short square blip sliding up an octave.
Score jumpScore() {
    Score s;
    s.name = "jump";
    s.length = 0.15;
    s.instruments.push_back({Wave::Pulse, 0.25f, 0.32f, 0.002f, 0.13f, 0.0f, 0.01f, 0, 5, 0, 12.0f, 0});
    Note n;
    n.start = 0;
    // Ends a little before the score's 0.15 s, which leaves room for the release.
    n.length = 0.13;
    n.freq = 330;
    s.notes.push_back(n);
    return s;
}

}  // namespace

std::shared_ptr<engine::synth::ScoreLibrary> scores() {
    auto library = std::make_shared<engine::synth::ScoreLibrary>();
    // Capturing by reference is sound because kTracks lives as long as the program. Each call
    // starts a fresh Composer from the seed, so composing a track twice, or in another order,
    // gives the same notes.
    for (const Style& s : kTracks) library->add(s.name, [&s] { return Composer(s).compose(); });
    library->add("jump", jumpScore);
    return library;
}

// Composes everything at once, in the order scores() adds it: the tracks first, the jump last.
std::vector<Score> composeScores() {
    std::vector<Score> out;
    out.reserve(std::size(kTracks) + 1);
    for (const Style& s : kTracks) out.push_back(Composer(s).compose());
    out.push_back(jumpScore());
    return out;
}

}  // namespace game
