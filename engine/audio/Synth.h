#pragma once
// The synthesiser and sequencer: every sound is made here, from code, on any platform
// (desktop and browser backends share it). A clip becomes a score (notes for a few chiptune
// instruments), and a score becomes mono PCM float samples, either block by block while it
// plays (Stream) or whole (render).
//
// A clip has the score of its name in the game's ScoreLibrary (its music, its effects, handed
// over with the game's definition). Any other clip is rendered from its recipe, the clip's `synth` JSON in the scene
// data:
//   {"wave": "pulse"|"triangle"|"saw"|"sine"|"noise", "duty": 0.25,
//    "from": Hz, "to": Hz,            one tone gliding from -> to over the clip's length
//    "notes": [Hz, ...],              or: these pitches one after another, evenly spaced
//    "volume": 0..1}
// A clip with neither a known name nor a usable recipe has no score (it stays silent).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine::synth {

enum class Wave : std::uint8_t { Pulse, Triangle, Saw, Sine, Noise, Kick, Snare, Hat };

struct Instrument {
    Wave wave = Wave::Pulse;
    float duty = 0.5f;  // pulse width, 0..1
    float volume = 0.2f;
    float attack = 0.005f, decay = 0.1f, sustain = 0.7f, release = 0.05f;  // seconds, level
    float vibratoDepth = 0;                                                // semitones
    float vibratoRate = 5.5f;                                              // Hz
    float vibratoDelay = 0.15f;
    float glide = 0;  // pitch change over the note, semitones (a sweep)
    float echo = 0;   // share of the sound sent into the score's echo
};

struct Note {
    double start = 0;    // seconds from the clip's start
    double length = 0;   // how long the key is held, seconds (the release follows)
    float freq = 440;    // Hz
    float velocity = 1;  // 0..1
    std::uint8_t instrument = 0;
};

struct Score {
    std::string name;
    double length = 0;  // seconds; what is rendered, tails included
    std::vector<Instrument> instruments;
    std::vector<Note> notes;  // sorted by start
    float echoTime = 0;       // seconds; 0: no echo
    float echoFeedback = 0;
    float gain = 1;
};

// --- A game's scores by clip name --------------------------------------------------------

// Each score is composed the first time it is wanted and kept while the library lives (its
// address never changes once it is made). Thread-safe.
class ScoreLibrary {
public:
    // Adds the score of a clip name; `compose` makes it, once, the first time it is wanted. A
    // name keeps the first score added for it: false (and nothing changes) when it has one.
    bool add(std::string clip, std::function<Score()> compose);
    // Composes every score that is not made yet. The mixer calls it when it is made, on the
    // game's thread, so that no play waits for a composition.
    void composeAll() const;
    // The score of a clip name (composed now if it was not yet), or null.
    const Score* named(std::string_view clip) const;

private:
    struct Entry {
        std::function<Score()> compose;
        mutable std::unique_ptr<const Score> score;
    };
    static const Score* composed(const Entry& e);
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

// The score of a clip: the library's of its name (`scores` may be null), else from its recipe
// (see above). Null when it has neither. A library's score lives as long as the library.
std::shared_ptr<const Score> scoreFor(const ScoreLibrary* scores, std::string_view clip, double length,
                                      std::string_view recipe);

// A score being played: renders the next samples on demand. Cheap to create; the score must
// outlive it.
class Stream {
public:
    Stream(const Score& score, int sampleRate);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Adds the next `n` samples into `out` (mixing, not overwriting), scaled by `gain`.
    // Returns how many samples belonged to the clip; fewer than n once it ended.
    std::size_t mixInto(float* out, std::size_t n, float gain);
    bool finished() const { return position_ >= total_; }
    // Back to the start (a looping source).
    void rewind();
    std::size_t position() const { return position_; }
    std::size_t totalSamples() const { return total_; }

private:
    struct Voice;
    struct Out;
    void startDueNotes(std::size_t blockEnd);
    void renderVoices(float* dry, float* wet, std::size_t n);
    template <Wave kWave>
    void renderDrum(Voice& v, std::size_t i0, std::size_t i1, std::size_t age, const Out& out);
    template <Wave kWave>
    void renderTone(Voice& v, std::size_t i0, std::size_t i1, std::size_t age, const Out& out);

    const Score& score_;
    int rate_;
    std::size_t total_;
    std::size_t position_ = 0;
    std::size_t nextNote_ = 0;
    std::vector<Voice> voices_;
    std::vector<float> echo_;
    std::size_t echoPos_ = 0;
    std::vector<float> dry_, wet_;
};

// The whole clip at once.
std::vector<float> render(const Score& score, int sampleRate);

}  // namespace engine::synth
