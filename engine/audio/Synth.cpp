#include "engine/audio/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

namespace engine::synth {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// sin(2 pi turns) for turns >= 0 (below 2^52), from a table of 4096 steps a turn with straight
// lines between them: within 3e-7 of the exact value, far below what a 24-bit sample holds,
// and a few instructions where the library's sine takes about a hundred.
float sineOfTurns(double turns) {
    constexpr int kSteps = 4096;
    static const std::array<float, kSteps + 1> table = [] {
        std::array<float, kSteps + 1> t{};
        for (int i = 0; i <= kSteps; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(kTwoPi * i / kSteps));
        return t;
    }();
    const double x = (turns - static_cast<double>(static_cast<std::int64_t>(turns))) * kSteps;
    const auto i = static_cast<std::size_t>(x);
    const auto f = static_cast<float>(x - static_cast<double>(i));
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Keeps a sample below full scale without a hard edge: linear up to 0.9, then bent.
float softClip(float x) {
    const float a = std::fabs(x);
    if (a <= 0.9f) return x;
    // tanh has slope 1 at zero, so the curve joins the straight part without a kink. An input of
    // 1.0 gives 0.9 + 0.1 * tanh(1), about 0.976, and louder ones approach 1.0.
    const float bent = 0.9f + 0.1f * std::tanh((a - 0.9f) / 0.1f);
    return x < 0 ? -bent : bent;
}

// Band-limits the jumps of a pulse wave (polynomial band-limited step), so high notes do
// not alias into harsh noise.
float polyBlep(float t, float dt) {
    // t is the phase in 0..1 and dt the phase step of one sample. The correction runs from -1
    // right after the jump to 0 one sample later.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    // The sample before the jump: the correction rises from 0 to 1. Added to a step from -1 to 1,
    // both sides meet at 0.
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

}  // namespace

// --- Playing a score ------------------------------------------------------------------------

struct Stream::Voice {
    const Note* note;
    const Instrument* inst;
    std::size_t start;  // absolute sample of the note's start
    std::size_t gate;   // samples the key is held
    std::size_t end;    // samples until silent (gate + release, or the drum's decay)
    double phase = 0;
    std::uint32_t noise = 0x1234567u;
    float lastNoise = 0;
    float pitch = 1;  // vibrato and glide factor, refreshed every few samples
    // A drum's decays, exp(-t / tau) at the next sample: each falls by its factor a sample.
    std::array<double, 2> fall{1, 1}, factor{1, 1};
    void decays(double rate, double tau0, double tau1) {
        factor = {std::exp(-1 / (tau0 * rate)), std::exp(-1 / (tau1 * rate))};
    }
    // The decays at this sample, and on to the next.
    std::array<double, 2> nextFall() {
        const std::array<double, 2> now = fall;
        fall = {fall[0] * factor[0], fall[1] * factor[1]};
        return now;
    }
};

Stream::Stream(const Score& score, int sampleRate)
    : score_(score), rate_(sampleRate), total_(static_cast<std::size_t>(std::llround(score.length * sampleRate))) {
    // The buffer's size is the delay. The extra sample keeps it from being empty for a tiny echo
    // time, since an empty buffer means no echo.
    if (score_.echoTime > 0) echo_.assign(static_cast<std::size_t>(score_.echoTime * rate_) + 1, 0.0f);
}

Stream::~Stream() = default;

// Sounding voices and the echo's content are dropped too, so no tail of one pass carries over into
// the next.
void Stream::rewind() {
    position_ = 0;
    nextNote_ = 0;
    voices_.clear();
    std::fill(echo_.begin(), echo_.end(), 0.0f);
    echoPos_ = 0;
}

void Stream::startDueNotes(std::size_t blockEnd) {
    while (nextNote_ < score_.notes.size()) {
        const Note& n = score_.notes[nextNote_];
        const auto start = static_cast<std::size_t>(std::llround(n.start * rate_));
        if (start >= blockEnd) break;
        ++nextNote_;
        if (n.instrument >= score_.instruments.size()) continue;
        const Instrument& inst = score_.instruments[n.instrument];
        Voice v{&n, &inst, start, 0, 0};
        v.gate = static_cast<std::size_t>(std::max(0.0, n.length) * rate_);
        switch (inst.wave) {
            case Wave::Kick:
                v.end = static_cast<std::size_t>(0.35 * rate_);
                v.decays(rate_, 0.028, 0.13);  // the pitch's fall, the sound's
                break;
            case Wave::Snare:
                v.end = static_cast<std::size_t>(0.3 * rate_);
                v.decays(rate_, 0.075, 0.035);  // the rattle's, the drum's tone
                break;
            case Wave::Hat:
                v.end = static_cast<std::size_t>((0.02 + 5.0 * std::max(0.005, n.length)) * rate_);
                v.decays(rate_, std::max(0.005f, static_cast<float>(std::max(1e-3, n.length))), 1);
                break;
            default:
                v.end = v.gate + static_cast<std::size_t>(inst.release * rate_) + 1;
                break;
        }
        v.noise ^= static_cast<std::uint32_t>(nextNote_ * 2654435761u);
        voices_.push_back(v);
    }
}

// Where a voice's samples go: the dry mix, and its share into the echo.
struct Stream::Out {
    float* dry;
    float* wet;
    float amp, echo;
    void put(std::size_t i, float s) const {
        s *= amp;
        dry[i] += s;
        if (echo > 0) wet[i] += s * echo;
    }
};

namespace {

// A noise register's next state, and the white noise it gives (-1..1).
float nextWhite(std::uint32_t& noise) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return static_cast<float>(noise) / 2147483648.0f - 1.0f;
}

}  // namespace

// The samples [i0, i1) of this block (the voice sounds in all of them) of a drum.
template <Wave kWave>
void Stream::renderDrum(Voice& v, std::size_t i0, std::size_t i1, std::size_t age, const Out& out) {
    const float invRate = 1.0f / static_cast<float>(rate_);
    for (std::size_t i = i0; i < i1; ++i, ++age) {
        float s = 0;
        if constexpr (kWave == Wave::Kick) {
            const auto [pitchFall, fall] = v.nextFall();
            const double f = 45.0 + 120.0 * pitchFall;
            v.phase += f * invRate;
            if (v.phase >= 1) v.phase -= 1;
            s = sineOfTurns(v.phase) * static_cast<float>(fall);
            if (age < 48) s += 0.3f * (1.0f - static_cast<float>(age) / 48.0f);  // the beater's click
        } else if constexpr (kWave == Wave::Snare) {
            const float white = nextWhite(v.noise);
            v.phase += 190.0 * invRate;
            if (v.phase >= 1) v.phase -= 1;
            const auto [rattle, tone] = v.nextFall();
            s = 0.75f * white * static_cast<float>(rattle) + 0.5f * sineOfTurns(v.phase) * static_cast<float>(tone);
        } else {
            const float white = nextWhite(v.noise);
            const float high = white - v.lastNoise;  // a first difference: only the hiss
            v.lastNoise = white;
            s = 0.5f * high * static_cast<float>(v.nextFall()[0]);
        }
        out.put(i, s);
    }
}

// The same for a pitched voice: its wave at the note's pitch (refreshed every 16 samples for
// vibrato and glide) under its envelope, held while the key is down, then released.
template <Wave kWave>
void Stream::renderTone(Voice& v, std::size_t i0, std::size_t i1, std::size_t age, const Out& out) {
    const Instrument& in = *v.inst;
    const Note& note = *v.note;
    const float invRate = 1.0f / static_cast<float>(rate_);
    const float noteLen = static_cast<float>(std::max(1e-3, note.length));
    const float gateT = static_cast<float>(v.gate) * invRate;
    // The envelope's level while the key is held; where it is let go the release starts from.
    auto held = [&](float t) {
        if (t < in.attack) return in.attack > 0 ? t / in.attack : 1.0f;
        t -= in.attack;
        if (t < in.decay) return 1.0f - (1.0f - in.sustain) * (t / in.decay);
        return in.sustain;
    };
    const float releaseFrom = held(gateT);
    const float release = std::max(1e-3f, in.release);
    const float duty = std::clamp(in.duty, 0.05f, 0.95f), offset = 2.0f * duty - 1.0f;
    float dt = note.freq * v.pitch * invRate;
    for (std::size_t i = i0; i < i1; ++i, ++age) {
        const float t = static_cast<float>(age) * invRate;
        if ((age & 15) == 0) {
            float semis = in.glide * std::min(1.0f, t / noteLen);
            if (in.vibratoDepth > 0 && t > in.vibratoDelay) {
                const float fadeIn = std::min(1.0f, (t - in.vibratoDelay) / 0.15f);
                semis += in.vibratoDepth * fadeIn * sineOfTurns(static_cast<double>(in.vibratoRate * t));
            }
            v.pitch = std::exp2(semis / 12.0f);
            dt = note.freq * v.pitch * invRate;
        }
        v.phase += dt;
        if (v.phase >= 1.0) v.phase -= std::floor(v.phase);
        const float p = static_cast<float>(v.phase);
        float s = 0;
        if constexpr (kWave == Wave::Pulse) {
            s = p < duty ? 1.0f : -1.0f;
            s += polyBlep(p, dt);
            float q = p + 1.0f - duty;
            if (q >= 1.0f) q -= 1.0f;
            s -= polyBlep(q, dt);
            s -= offset;  // no offset: a narrow pulse sits around zero too
        } else if constexpr (kWave == Wave::Triangle) {
            const float tri = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
            // Sixteen steps, the old sound chips' triangle.
            s = (std::floor(tri * 7.5f + 8.0f) - 7.5f) / 7.5f;
        } else if constexpr (kWave == Wave::Saw) {
            s = 2.0f * p - 1.0f - polyBlep(p, dt);
        } else if constexpr (kWave == Wave::Sine) {
            s = sineOfTurns(p);
        } else {
            // A noise register clocked at the note's pitch: lower notes rumble.
            if (v.phase + dt >= 1.0 || p < dt) {
                const std::uint32_t bit = (v.noise ^ (v.noise >> 1)) & 1u;
                v.noise = (v.noise >> 1) | (bit << 14);
            }
            s = (v.noise & 1u) ? 1.0f : -1.0f;
        }
        s *= age < v.gate ? held(t) : releaseFrom * std::max(0.0f, 1.0f - (t - gateT) / release);
        out.put(i, s);
    }
}

void Stream::renderVoices(float* dry, float* wet, std::size_t n) {
    const std::size_t blockStart = position_;
    for (Voice& v : voices_) {
        const Instrument& in = *v.inst;
        const Out out{dry, wet, in.volume * v.note->velocity, in.echo};
        // The samples of this block it sounds in, and its age at the first of them.
        const std::size_t i0 = v.start > blockStart ? v.start - blockStart : 0;
        const std::size_t age = blockStart + i0 - v.start;
        if (age >= v.end || i0 >= n) continue;
        const std::size_t i1 = std::min(n, i0 + (v.end - age));
        switch (in.wave) {
            case Wave::Kick:
                renderDrum<Wave::Kick>(v, i0, i1, age, out);
                break;
            case Wave::Snare:
                renderDrum<Wave::Snare>(v, i0, i1, age, out);
                break;
            case Wave::Hat:
                renderDrum<Wave::Hat>(v, i0, i1, age, out);
                break;
            case Wave::Pulse:
                renderTone<Wave::Pulse>(v, i0, i1, age, out);
                break;
            case Wave::Triangle:
                renderTone<Wave::Triangle>(v, i0, i1, age, out);
                break;
            case Wave::Saw:
                renderTone<Wave::Saw>(v, i0, i1, age, out);
                break;
            case Wave::Sine:
                renderTone<Wave::Sine>(v, i0, i1, age, out);
                break;
            case Wave::Noise:
                renderTone<Wave::Noise>(v, i0, i1, age, out);
                break;
        }
    }
    const std::size_t blockEnd = blockStart + n;
    std::erase_if(voices_, [&](const Voice& v) { return v.start + v.end <= blockEnd; });
}

std::size_t Stream::mixInto(float* out, std::size_t n, float gain) {
    std::size_t done = 0;
    while (done < n && position_ < total_) {
        const std::size_t block = std::min<std::size_t>({n - done, total_ - position_, 1024});
        dry_.assign(block, 0.0f);
        wet_.assign(block, 0.0f);
        startDueNotes(position_ + block);
        renderVoices(dry_.data(), wet_.data(), block);
        for (std::size_t i = 0; i < block; ++i) {
            float s = dry_[i];
            if (!echo_.empty()) {
                const float delayed = echo_[echoPos_];
                echo_[echoPos_] = wet_[i] + delayed * score_.echoFeedback;
                if (++echoPos_ == echo_.size()) echoPos_ = 0;
                s += delayed;
            }
            out[done + i] += gain * softClip(s * score_.gain);
        }
        position_ += block;
        done += block;
    }
    return done;
}

std::vector<float> render(const Score& score, int sampleRate) {
    Stream stream(score, sampleRate);
    std::vector<float> out(stream.totalSamples(), 0.0f);
    stream.mixInto(out.data(), out.size(), 1.0f);
    return out;
}

// --- A game's scores, and recipes ---------------------------------------------------------

bool ScoreLibrary::add(std::string clip, std::function<Score()> compose) {
    std::lock_guard lock(mutex_);
    return entries_.try_emplace(std::move(clip), Entry{std::move(compose), nullptr}).second;
}

const Score* ScoreLibrary::composed(const Entry& e) {
    if (!e.score) e.score = std::make_unique<const Score>(e.compose());
    return e.score.get();
}

const Score* ScoreLibrary::named(std::string_view clip) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(clip);
    return it == entries_.end() ? nullptr : composed(it->second);
}

void ScoreLibrary::composeAll() const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) composed(entry.second);
}

namespace {

std::shared_ptr<const Score> fromRecipe(std::string_view clip, double length, std::string_view recipe) {
    if (recipe.empty() || length <= 0) return nullptr;
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // ends at the next test.
    const auto j = nlohmann::json::parse(recipe, nullptr, false);
    if (!j.is_object()) return nullptr;
    static const std::map<std::string, Wave, std::less<>> waves{{"pulse", Wave::Pulse},       {"square", Wave::Pulse},
                                                                {"triangle", Wave::Triangle}, {"saw", Wave::Saw},
                                                                {"sine", Wave::Sine},         {"noise", Wave::Noise}};
    const auto w = waves.find(j.value("wave", std::string("pulse")));
    if (w == waves.end()) return nullptr;
    auto number = [&](const char* key, float fallback) {
        const auto it = j.find(key);
        return it != j.end() && it->is_number() ? it->get<float>() : fallback;
    };
    std::vector<float> pitches;
    if (const auto it = j.find("notes"); it != j.end() && it->is_array()) {
        for (const auto& p : *it) {
            // Entries that are not positive numbers are left out and take no time: [440, 0, 880]
            // becomes two notes of half the length each.
            if (p.is_number() && p.get<float>() > 0) pitches.push_back(p.get<float>());
        }
    }
    // Without "to" the tone ends where it began, which makes a steady pitch.
    const float from = number("from", 0), to = number("to", from);
    if (pitches.empty()) {
        if (from <= 0 || to <= 0) return nullptr;
        pitches.push_back(from);
    }

    auto s = std::make_shared<Score>();
    s->name = std::string(clip);
    s->length = length;
    const double each = length / static_cast<double>(pitches.size());
    // The level decays to 0 over 95 percent of a note's slot, so repeated pitches are heard as
    // separate notes. The default volume of 0.6 is halved to 0.3.
    Instrument in{w->second,
                  std::clamp(number("duty", 0.5f), 0.05f, 0.95f),
                  0.5f * std::clamp(number("volume", 0.6f), 0.0f, 1.0f),
                  0.003f,
                  static_cast<float>(each * 0.95),
                  0.0f,
                  0.005f};
    if (pitches.size() == 1) in.glide = 12.0f * std::log2(to / from);
    s->instruments.push_back(in);
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        Note n;
        n.start = each * static_cast<double>(i);
        // Four pitches in 1 s start 0.25 s apart and are held for 0.2425 s, which leaves a small
        // gap before the next.
        n.length = each * 0.97;
        n.freq = pitches[i];
        s->notes.push_back(n);
    }
    return s;
}

}  // namespace

std::shared_ptr<const Score> scoreFor(const ScoreLibrary* scores, std::string_view clip, double length,
                                      std::string_view recipe) {
    if (const Score* s = scores ? scores->named(clip) : nullptr)
        return std::shared_ptr<const Score>(std::shared_ptr<const Score>(), s);
    return fromRecipe(clip, length, recipe);
}

}  // namespace engine::synth
