#pragma once
// The desktop build's host: the native one (files, links, language, clock, log) with the SDL
// window as its front end and the SDL audio device as its sound, or without a window the
// offscreen painter (app/OffscreenFrontend), and the desktop's flags:
//   --screenshot FILE@F   a PNG of frame F (split at the last "@"; repeatable), in a window or
//                         with --headless (drawn by the software painter offscreen)
//   --frame-times         on exit, per-frame timings on stderr (headless: every frame is drawn
//                         offscreen so the figures include the drawing) and the count of
//                         missing-object stops
//   --key NAME@F, --click X,Y@F, --finger X,Y@F
//                         window input as SDL events (space or escape; a left click; a touch with
//                         the mouse click SDL makes of it), handled at the start of frame F
//   --window-size W,H@F   resizes the window before frame F
//   --focus out@F, in@F   the window loses or gets the focus before frame F (the window event
//                         SDL gives when another window is chosen)
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/FrameRecord.h"
#include "engine/runner/NativeHost.h"
#include "engine/runner/Runner.h"

namespace app {

class SdlFrontend;

class Desktop final : public engine::NativeHost {
public:
    Desktop();
    ~Desktop() override;
    // The window, made by the runner's start-up unless it runs headless.
    std::unique_ptr<engine::Frontend> makeFrontend(const engine::GameDefinition& game, std::string& error) override;
    // Headless: the window's painter offscreen, for screenshots and frame times.
    std::unique_ptr<engine::Frontend> makeHeadless(const engine::GameDefinition& game) override;
    // The window's sound: the SDL audio device, silent when there is none.
    std::unique_ptr<engine::AudioSink> makeAudio(const engine::GameDefinition& game) override;
    // Adds the flags and the frame hooks to the runner (which this host outlives).
    void attach(engine::Runner& runner);

private:
    struct Injected {
        enum class Kind { Key, Click, Finger, TouchMouse, Resize, Focus } kind;
        std::int64_t frame;
        std::string key;
        engine::Vec2 at;
    };
    void afterFrame(engine::Engine& engine, std::int64_t frame);
    void inject(std::int64_t frame);
    void report(engine::Engine& engine) const;

    engine::Runner* runner_ = nullptr;
    SdlFrontend* window_ = nullptr;  // null when headless
    std::vector<std::pair<std::string, std::int64_t>> screenshots_;
    std::vector<Injected> injected_;
    FrameRecord record_;
};

}  // namespace app
