#include "app/SdlAudio.h"

#include <dlfcn.h>

#include <iostream>

namespace app {

namespace {

// ALSA's library writes every problem it meets while SDL looks for a device (no sound card:
// eight lines of its configuration's errors) straight to stderr. What matters reaches the
// player in our own one line; the library's own lines are silenced through its error handler,
// set in the same copy of the library that SDL loads (a library is loaded once per process).
// Without ALSA there is nothing to silence.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;  // kept open for the process: SDL uses the same copy
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&ignoreAlsaError);
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::open(std::shared_ptr<const engine::synth::ScoreLibrary> scores) {
    auto silent = [](const char* what) {
        std::cerr << "audio: " << what << " (" << SDL_GetError() << "); the game goes on without sound\n";
        return nullptr;
    };
    silenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent("no audio system");
    std::unique_ptr<SdlAudio> a(new SdlAudio());
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;  // the synthesiser is mono; SDL spreads it over the speakers
    want.samples = 1024;
    want.callback = &SdlAudio::callback;
    want.userdata = a.get();
    SDL_AudioSpec have{};
    a->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (a->device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent("no audio device");
    }
    a->mixer_ = std::make_unique<engine::AudioMixer>(have.freq, std::move(scores), engine::standardError());
    SDL_PauseAudioDevice(a->device_, 0);
    return a;
}

SdlAudio::~SdlAudio() {
    // Pausing takes the device's mixing lock: once it returns no callback runs or will run,
    // so the mixer can go. The paused device plays silence until the process ends; closing
    // it (or quitting SDL's audio, which closes it) would wait for its thread.
    SDL_PauseAudioDevice(device_, 1);
}

void SdlAudio::callback(void* self, Uint8* stream, int bytes) {
    auto* a = static_cast<SdlAudio*>(self);
    a->mixer_->mix(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float));
}

}  // namespace app
