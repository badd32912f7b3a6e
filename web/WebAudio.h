#pragma once
// The browser's sound: WebAudio fed by the engine's audio mixer. Browsers start an audio
// context only from a user gesture, so page.js makes it on the first touch (and resumes it on
// touchend and click, which some phones need). An AudioWorklet on the browser's audio thread
// plays the blocks this mixer makes, asking for each next block as it plays one; where there
// is no AudioWorklet, a script processor node asks for them on the page's thread. While the
// tab is hidden the context is suspended with the game. It is the runner's sound sink in the
// browser.
#include <memory>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/runner/Frontend.h"

namespace web {

class WebAudio final : public engine::AudioSink {
public:
    // Plays the game's `scores`.
    WebAudio(std::shared_ptr<const engine::synth::ScoreLibrary> scores, engine::Sink& warnings)
        : scores_(std::move(scores)), warnings_(warnings) {}
    // From page.js once the context exists: its sample rate and the block size of its path.
    void open(int sampleRate, int blockSize);
    // The block page.js copies out after mix().
    float* block() { return block_.data(); }
    void mix();
    // After each frame: what the sources play now.
    void sync(const engine::Engine& engine) override;

    bool opened() const { return mixer_ != nullptr; }
    int sampleRate() const { return mixer_ ? mixer_->sampleRate() : 0; }
    std::size_t blocksMixed() const { return blocks_; }
    // The loudest sample mixed so far (a test sees that sound came out).
    float peak() const { return peak_; }

private:
    std::shared_ptr<const engine::synth::ScoreLibrary> scores_;
    engine::Sink& warnings_;
    std::unique_ptr<engine::AudioMixer> mixer_;
    std::vector<float> block_;
    std::size_t blocks_ = 0;
    float peak_ = 0;
};

}  // namespace web
