#pragma once
// Mixes what the scene's audio sources play into one mono PCM stream, for any audio backend
// (the desktop's SDL device, the browser's audio worklet). Platform independent.
//
// Once a frame, on the game's thread, sync() compares the playing sources with the voices it
// has: a source that began playing, or began again (its startedAt() changed, or its clip), gets
// a fresh voice from the clip's start; a voice whose source no longer plays is faded out within
// a few milliseconds. mix(), on the audio thread, renders the voices through the synthesiser.
// The engine's master volume scales every voice, music and effects alike. A clip sounds the
// game's score of its name (synth::ScoreLibrary), else its recipe.
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/Synth.h"
#include "engine/core/Sink.h"

namespace engine {

class Engine;
class SceneObject;
struct Clip;

class AudioMixer {
public:
    // Plays the game's `scores` (none: recipes only); warnings (a clip with nothing to render)
    // go to `warnings`, once per clip.
    AudioMixer(int sampleRate, std::shared_ptr<const synth::ScoreLibrary> scores, Sink& warnings);
    ~AudioMixer();

    // Game thread, after each frame.
    void sync(const Engine& engine);
    // Audio thread: writes n samples.
    void mix(float* out, std::size_t n);

    int sampleRate() const { return rate_; }
    // Voices that are sounding (fading ones included).
    std::size_t voiceCount() const;

private:
    struct Voice {
        const SceneObject* source = nullptr;
        const Clip* clip = nullptr;
        double startedAt = 0;
        bool loop = false;
        float volume = 1;  // wanted: the source's volume
        float gain = 0;    // applied, moves toward volume * master without clicks
        bool fading = false;
        bool ended = false;  // the clip played to its end; kept so that it is not started again
        std::shared_ptr<const synth::Score> score;
        std::unique_ptr<synth::Stream> stream;
    };
    std::shared_ptr<const synth::Score> scoreOf(const Clip& clip);

    int rate_;
    std::shared_ptr<const synth::ScoreLibrary> scores_;
    Sink& warnings_;
    std::set<std::string> warned_;
    mutable std::mutex mutex_;  // guards everything below
    std::vector<Voice> voices_;
    float master_ = 1;
    std::vector<float> scratch_;
};

}  // namespace engine
