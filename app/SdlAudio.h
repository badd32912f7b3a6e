#pragma once
// The desktop's sound: an SDL audio device fed by the engine's audio mixer, the runner's sound
// sink of a windowed run. Without a device (a server, CI) the game goes on silently; that is
// said once on stderr.
//
// Lifetime: one per process, opened after the window and closed at exit. Closing silences the
// device at once (the mixer gets no more calls) but leaves the device itself to the end of
// the process: SDL's own close joins its audio thread, which first sleeps out the period it is
// in and then two more to let the buffer drain, 40 to 60 ms that would hold every exit.
#include <SDL.h>

#include <memory>

#include "engine/audio/AudioMixer.h"
#include "engine/runner/Frontend.h"

namespace app {

class SdlAudio final : public engine::AudioSink {
public:
    // The game's `scores` on the default device; null when there is none (after saying so on
    // stderr).
    static std::unique_ptr<SdlAudio> open(std::shared_ptr<const engine::synth::ScoreLibrary> scores);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    void sync(const engine::Engine& engine) override { mixer_->sync(engine); }
    // While the window is minimised or hidden the sound stops with the game.
    void pause(bool paused) override { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

private:
    SdlAudio() = default;
    static void callback(void* self, Uint8* stream, int bytes);

    SDL_AudioDeviceID device_ = 0;
    std::unique_ptr<engine::AudioMixer> mixer_;
};

}  // namespace app
