/*
 * Connects the desktop build to the engine's runner: it makes the front end and the sound output,
 * and adds flags and frame hooks for scripted input, screenshots and timings. Flag handlers only
 * store what was asked for. After each frame the hook sends the input meant for the next frame and
 * marks the captures due in record_, the state shared with the front end. At exit the report reads
 * the same record. The hooks and handlers hold a pointer to this object, so it must stay alive for
 * as long as the runner may call them.
 */
#include "app/Desktop.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/OffscreenFrontend.h"
#include "app/SdlAudio.h"
#include "app/SdlFrontend.h"
#include "engine/core/Format.h"

namespace app {

namespace {

// In the unit of the samples; all zeros when there were none.
struct Summary {
    double median = 0, p95 = 0, max = 0;
};

// Takes a copy because it sorts. The results are actual samples, never averages: with 10 values
// the median is index 5, the upper of the middle two, and p95 is index 10 * 95 / 100 = 9, here
// also the maximum.
Summary summarise(std::vector<double> v) {
    Summary s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    s.max = v.back();
    return s;
}

}  // namespace

Desktop::Desktop() = default;
Desktop::~Desktop() = default;

std::unique_ptr<engine::Frontend> Desktop::makeFrontend(const engine::GameDefinition& game, std::string& error) {
    auto f = SdlFrontend::create(game, record_, error);
    // Borrowed: the caller owns the front end, which must outlive the frames and the exit report
    // that use this pointer. It is null when creation fails.
    window_ = f.get();
    return f;
}

std::unique_ptr<engine::Frontend> Desktop::makeHeadless(const engine::GameDefinition& game) {
    return std::make_unique<OffscreenFrontend>(game.screen, record_);
}

std::unique_ptr<engine::AudioSink> Desktop::makeAudio(const engine::GameDefinition& game) {
    // Sound that cannot be opened does not stop the game; it runs on with the silent sink.
    if (auto audio = SdlAudio::open(game.scores)) return audio;
    return std::make_unique<engine::SilentAudio>();
}

void Desktop::attach(engine::Runner& runner) {
    runner_ = &runner;
    runner.flags().add(
        {"--screenshot", "FILE@F", "write frame F as a PNG file (repeatable; also with --headless)",
         [this](std::string_view v) { screenshots_.push_back(engine::parseFlagAtFrame("--screenshot", v)); }});
    runner.flags().add({"--frame-times", "", "on exit, print per-frame timings (with the drawing) on stderr",
                        [this](std::string_view) { record_.timesWanted = true; }});
    runner.flags().add({"--unfocused-fps", "N",
                        "window: frames a second while another window has the focus (default 30; 0: as with it)",
                        [this](std::string_view v) {
                            record_.fpsWithoutFocus =
                                static_cast<double>(engine::parseFlagInt("--unfocused-fps", v, 0, 1000));
                        }});
    // Scripted window input: real SDL events, handled by the window as a person's would be.
    auto event = [this](const std::string& flag, Injected::Kind kind, std::string_view v) {
        auto [what, f] = engine::parseFlagAtFrame(flag, v);
        // Input for frame F is sent by the hook that runs after frame F - 1, so nothing could
        // deliver it before frame 0.
        if (f < 1) throw engine::FlagError{flag, "the first frame with window input is 1"};
        Injected in{kind, f, {}, {}};
        if (kind == Injected::Kind::Key) {
            // Names are checked here because inject tests only for "space" and takes anything else
            // as escape; "out" and "in" are told apart the same way.
            if (what != "space" && what != "escape")
                throw engine::FlagError{flag, "'" + what + "' is not space or escape"};
            in.key = what;
        } else if (kind == Injected::Kind::Focus) {
            if (what != "out" && what != "in") throw engine::FlagError{flag, "'" + what + "' is not out or in"};
            in.key = what;
        } else {
            // Clicks, touches and sizes share the pair: "640,480@10" is stored as at = {640, 480}
            // for frame 10, and a resize reads it as width and height.
            const auto comma = what.find(',');
            if (comma == std::string::npos) throw engine::FlagError{flag, "'" + std::string(v) + "' is not X,Y@F"};
            in.at = {static_cast<float>(engine::parseFlagDouble(flag, what.substr(0, comma))),
                     static_cast<float>(engine::parseFlagDouble(flag, what.substr(comma + 1)))};
        }
        injected_.push_back(in);
    };
    runner.flags().add({"--key", "NAME@F", "window: press the key space or escape before frame F (repeatable)",
                        [event](std::string_view v) { event("--key", Injected::Kind::Key, v); }});
    runner.flags().add({"--click", "X,Y@F", "window: a left click at window point X,Y before frame F (repeatable)",
                        [event](std::string_view v) { event("--click", Injected::Kind::Click, v); }});
    runner.flags().add({"--window-size", "W,H@F", "window: resize the window to W x H points before frame F",
                        [event](std::string_view v) { event("--window-size", Injected::Kind::Resize, v); }});
    runner.flags().add({"--focus", "out|in@F", "window: the window loses (out) or gets (in) the focus before frame F",
                        [event](std::string_view v) { event("--focus", Injected::Kind::Focus, v); }});
    runner.flags().add({"--finger", "X,Y@F",
                        "window: a touch at window point X,Y before frame F (and the mouse click SDL makes of it)",
                        [event](std::string_view v) { event("--finger", Injected::Kind::Finger, v); }});
    runner.addBeforeFrame([this](engine::Engine&, std::int64_t) { record_.frameStarted(); });
    runner.addAfterFrame([this](engine::Engine& e, std::int64_t f) { afterFrame(e, f); });
    runner.addAtExit([this](engine::Engine& e) { report(e); });
}

// Called once per frame with the number of the coming frame. Without a window each entry due
// prints a notice and is dropped.
void Desktop::inject(std::int64_t frame) {
    for (std::size_t i = 0; i < injected_.size(); ++i) {
        // A copy and an index, not a reference or an iterator: the finger case appends to
        // injected_, which may move its elements. The appended entry is for a later frame, so this
        // pass skips it.
        const Injected in = injected_[i];
        if (in.frame != frame) continue;
        if (!window_) {
            std::cerr << "--key, --click, --finger, --window-size, --focus: there is no window; ignored\n";
            continue;
        }
        SDL_Event e{};
        switch (in.kind) {
            case Injected::Kind::Key:
                e.type = SDL_KEYDOWN;
                e.key.keysym.sym = in.key == "space" ? SDLK_SPACE : SDLK_ESCAPE;
                e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
                // SDL copies the event into its queue, so the same struct can be changed to the
                // release and pushed again.
                SDL_PushEvent(&e);
                e.type = SDL_KEYUP;
                SDL_PushEvent(&e);
                break;
            case Injected::Kind::Finger: {
                const engine::Vec2 size = window_->windowSize();
                e.type = SDL_FINGERDOWN;
                e.tfinger.fingerId = 1;
                // SDL gives touch positions as fractions of the window: x = 320 in a window 640
                // points wide becomes 0.5. The size is read at this moment, so an earlier resize
                // counts.
                e.tfinger.x = in.at.x / size.x;
                e.tfinger.y = in.at.y / size.y;
                SDL_PushEvent(&e);
                e.type = SDL_FINGERUP;
                SDL_PushEvent(&e);
                // The mouse click SDL makes of the touch follows a frame later, where a second
                // press would show if it were taken.
                injected_.push_back({Injected::Kind::TouchMouse, frame + 1, {}, in.at});
                break;
            }
            case Injected::Kind::Resize:
                // Done directly on the window instead of through a pushed event; fractions of a
                // point are cut off.
                window_->resize(static_cast<int>(in.at.x), static_cast<int>(in.at.y));
                break;
            case Injected::Kind::Focus:
                e.type = SDL_WINDOWEVENT;
                e.window.event = in.key == "out" ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
                e.window.windowID = window_->windowId();
                SDL_PushEvent(&e);
                break;
            case Injected::Kind::TouchMouse:
            case Injected::Kind::Click: {
                e.type = SDL_MOUSEBUTTONDOWN;
                // SDL's own mark for mouse events that come from a touch, which lets the receiver
                // tell this click from one of a real mouse.
                e.button.which = in.kind == Injected::Kind::TouchMouse ? SDL_TOUCH_MOUSEID : 0;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = static_cast<Sint32>(in.at.x);
                e.button.y = static_cast<Sint32>(in.at.y);
                SDL_PushEvent(&e);
                e.type = SDL_MOUSEBUTTONUP;
                SDL_PushEvent(&e);
                break;
            }
        }
    }
}

void Desktop::afterFrame(engine::Engine& engine, std::int64_t frame) {
    inject(frame + 1);  // the window handles them at the start of the next frame
    // The front end presents this frame next: the screenshots due are read from it.
    for (const auto& [path, f] : screenshots_) {
        // Paths are queued only for an exact match, and several may name the same frame.
        if (f == frame) record_.capturesDue.push_back(path);
    }
    // Asked again after each frame in the home scene until firstMenuFrame is set; a negative value
    // means no time has been recorded yet.
    if (record_.firstMenuFrame < 0 && engine.sceneName() == runner_->game().homeScene) record_.menuDue = true;
}

void Desktop::report(engine::Engine& engine) const {
    for (const auto& [path, f] : screenshots_) {
        // Frames count from 0: a run of 100 frames ends with frame 99, so a request for 100 is
        // reported as missed. This is told even without --frame-times.
        if (f >= engine.frameCount())
            std::cerr << "--screenshot " << engine::withControlsEscaped(path) << "@" << f
                      << ": the game ended before that frame\n";
    }
    if (!record_.timesWanted) return;
    // Samples are in seconds and are scaled to milliseconds only for printing.
    const Summary frame = summarise(record_.frameSeconds), draw = summarise(record_.drawSeconds);
    std::fprintf(
        stderr,
        "frame times over %zu frames (%lld drawn): frame with drawing median %.3f ms, p95 %.3f ms, max %.3f ms; "
        "drawing alone median %.3f ms, p95 %.3f ms\n",
        record_.frameSeconds.size(), static_cast<long long>(record_.drawnFrames), frame.median * 1e3, frame.p95 * 1e3,
        frame.max * 1e3, draw.median * 1e3, draw.p95 * 1e3);
    if (record_.coveredFrames > 0)
        std::fprintf(stderr, "not drawn while another window covered it all: %lld frames\n",
                     static_cast<long long>(record_.coveredFrames));
    // The joined string is a temporary that lives until the fprintf call ends, so its c_str() is
    // valid there but must not be kept in a variable.
    std::fprintf(stderr, "drawn by %s\n",
                 window_ ? ("our software painter, sent through the " + window_->rendererName()).c_str()
                         : "our software painter, offscreen");
    if (record_.firstMenuFrame >= 0)
        std::fprintf(stderr, "first menu frame %.1f ms after start\n", record_.firstMenuFrame * 1e3);
    std::fprintf(stderr, "missing-object stops: %zu (--trace-stops shows each)\n", engine.missingStops());
}

}  // namespace app
