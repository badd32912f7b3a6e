/*
 * Mixes sound in blocks of one fixed size; until open has made the mixer, mix and sync have no
 * effect.
 */
#include "web/WebAudio.h"

#include <algorithm>
#include <cmath>

namespace web {

void WebAudio::open(int sampleRate, int blockSize) {
    // Later calls change nothing: the first sample rate and block size stay.
    if (mixer_) return;
    mixer_ = std::make_unique<engine::AudioMixer>(sampleRate, scores_, warnings_);
    block_.assign(static_cast<std::size_t>(std::max(1, blockSize)), 0.0f);
}

void WebAudio::mix() {
    std::fill(block_.begin(), block_.end(), 0.0f);
    if (!mixer_) return;
    mixer_->mix(block_.data(), block_.size());
    for (float s : block_) peak_ = std::max(peak_, std::fabs(s));
    ++blocks_;
}

void WebAudio::sync(const engine::Engine& engine) {
    if (mixer_) mixer_->sync(engine);
}

}  // namespace web
