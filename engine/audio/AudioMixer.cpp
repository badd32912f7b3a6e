/*
 * Matches the scene's playing sources against a list of voices on one side and renders that list
 * into clamped samples on the other. The voice list and master volume are what the two sides
 * share, so both work on them under the mutex. Sync only marks a voice as fading; mix ramps it
 * down and removes it.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>

#include "engine/core/Engine.h"

namespace engine {

namespace {

// How fast a voice's gain may move: full scale in 5 ms, quick yet without a click.
constexpr double kRampSeconds = 0.005;

struct Playing {
    // Serves as an identity only: it is compared, not dereferenced, so a fading voice may outlast
    // its object.
    const SceneObject* source;
    const Clip* clip;
    double startedAt;
    bool loop;
    float volume;
};

}  // namespace

AudioMixer::AudioMixer(int sampleRate, std::shared_ptr<const synth::ScoreLibrary> scores, Sink& warnings)
    : rate_(sampleRate), scores_(std::move(scores)), warnings_(warnings) {
    // The game's scores are composed now, on the game's thread, not on the first play.
    if (scores_) scores_->composeAll();
}

AudioMixer::~AudioMixer() = default;

std::shared_ptr<const synth::Score> AudioMixer::scoreOf(const Clip& clip) {
    auto score = synth::scoreFor(scores_.get(), clip.name, clip.length, clip.synth);
    // The insert succeeds only for a name not seen before, so a silent clip retried every frame
    // warns once.
    if (!score && warned_.insert(clip.name).second)
        warnings_ << "audio: the clip '" << clip.name << "' has no sound (no built-in score, no usable recipe)\n";
    return score;
}

void AudioMixer::sync(const Engine& engine) {
    const double now = engine.realTime();
    std::vector<Playing> playing;
    engine.forEachObject([&](SceneObject& o) {
        if (!o.hasAudio()) return;
        const AudioSource& a = o.audio();
        if (!a.isPlaying(now)) return;
        playing.push_back({&o, a.clip.clip, a.startedAt(), a.loop, std::clamp(a.volume, 0.0f, 1.0f)});
    });
    const float master = std::clamp(engine.masterVolume(), 0.0f, 1.0f);

    // The scene walk is finished before locking, so mix does not wait for it.
    std::lock_guard lock(mutex_);
    master_ = master;
    for (Voice& v : voices_) {
        // A fading voice must not claim an entry, or a source that restarted would lose its new
        // voice.
        if (v.fading) continue;
        const auto p =
            std::find_if(playing.begin(), playing.end(), [&](const Playing& x) { return x.source == v.source; });
        if (p == playing.end() || p->clip != v.clip || p->startedAt != v.startedAt) {
            v.fading = true;  // stopped, or replaced by a fresh start below
            continue;
        }
        v.loop = p->loop;
        v.volume = p->volume;
        // Entries left after this loop have no live voice and get one below.
        playing.erase(p);
    }
    for (const Playing& p : playing) {
        auto score = scoreOf(*p.clip);
        if (!score) continue;
        Voice v;
        v.source = p.source;
        v.clip = p.clip;
        v.startedAt = p.startedAt;
        v.loop = p.loop;
        v.volume = p.volume;
        v.gain = p.volume * master;
        v.stream = std::make_unique<synth::Stream>(*score, rate_);
        // The stream refers to the score by reference; moving the pointer leaves the score's
        // address unchanged.
        v.score = std::move(score);
        voices_.push_back(std::move(v));
    }
}

void AudioMixer::mix(float* out, std::size_t n) {
    std::fill(out, out + n, 0.0f);
    std::lock_guard lock(mutex_);
    // At 48000 Hz this is 1/240 per sample, so a fade from 0.5 takes 120 samples.
    const float step = static_cast<float>(1.0 / (kRampSeconds * rate_));
    for (Voice& v : voices_) {
        if (v.ended) continue;
        scratch_.assign(n, 0.0f);
        std::size_t filled = v.stream->mixInto(scratch_.data(), n, 1.0f);
        // With 100 of 512 samples left, the rewound clip fills the other 412. An empty score would
        // loop forever without the length check.
        while (filled < n && v.loop && !v.fading && v.stream->totalSamples() > 0) {
            v.stream->rewind();
            filled += v.stream->mixInto(scratch_.data() + filled, n - filled, 1.0f);
        }
        const float target = v.fading ? 0.0f : v.volume * master_;
        for (std::size_t i = 0; i < n; ++i) {
            if (v.gain < target)
                v.gain = std::min(target, v.gain + step);
            else if (v.gain > target)
                v.gain = std::max(target, v.gain - step);
            out[i] += scratch_[i] * v.gain;
        }
        if (v.stream->finished() && !(v.loop && !v.fading)) v.ended = true;
    }
    // An ended voice stays until sync marks it fading; a muted one stays too and keeps its place
    // in the clip.
    std::erase_if(voices_, [](const Voice& v) { return v.fading && (v.ended || v.gain <= 0.0f); });
    for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

std::size_t AudioMixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.ended; }));
}

}  // namespace engine
