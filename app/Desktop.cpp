/*
 * Runs the desktop's scripted input, screenshots and timings from hooks around the runner's
 * frames. attach() parses the flags into lists; afterFrame() then queues the next frame's input
 * and picks the screenshots due. With a window, the front end captures and draws after that hook
 * and reports back through the onPresented callback, so a frame's figures are completed in two
 * places. Headless, afterFrame() paints and writes the PNG files itself with an Offscreen painter.
 * At exit report() turns the collected seconds into the printed summary.
 */
#include "app/Desktop.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/Png.h"
#include "app/SdlFrontend.h"
#include "app/TtfText.h"
#include "engine/core/Format.h"

namespace app {

// The window's painter without a window: screenshots and timings with no video driver.
struct Offscreen {
    // Declared before painter, so it is destroyed after it: the painter is built on *text.
    std::unique_ptr<TtfText> text;
    std::unique_ptr<engine::FramePainter> painter;

    // Returns null when the text cannot be opened; the text has to exist before the painter that
    // is constructed from it.
    static std::unique_ptr<Offscreen> create(std::string& error) {
        auto o = std::make_unique<Offscreen>();
        o->text = TtfText::open(error);
        if (!o->text) return nullptr;
        o->painter = std::make_unique<engine::FramePainter>(*o->text);
        return o;
    }
    // The frame at the game's own size, every pixel painted again: the timings show a whole
    // frame's drawing, not only its changes.
    void paint(engine::Session& session) {
        const engine::Vec2 size = session.screen();
        const engine::DrawList& frame = session.compose(size.x, size.y);
        painter->forget();
        painter->paint(frame, static_cast<int>(size.x), static_cast<int>(size.y));
    }
};

namespace {

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Summary {
    double median = 0, p95 = 0, max = 0;
};

// Takes its list by value because it sorts it. The picks are plain indices without interpolation:
// of 20 values the median is v[10], the upper of the two middle ones, and p95 is v[19]. An empty
// list gives zeros.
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

// The first menu frame is measured from this moment, so time spent before the host is constructed
// is not in that figure.
Desktop::Desktop() : started_(std::chrono::steady_clock::now()) {}
Desktop::~Desktop() = default;

// The caller owns the window; frontend_ is only a borrowed pointer. It stays null when creation
// fails or this is not called, and the other methods take null to mean there is no window.
std::unique_ptr<engine::Frontend> Desktop::makeFrontend(const engine::GameDefinition& game, std::string& error) {
    auto f = SdlFrontend::create(game, error);
    frontend_ = f.get();
    if (f) {
        // The front end calls this at the end of present(), after the afterFrame() hook of the
        // same frame. It captures this, so the host must outlive the calls.
        f->onPresented([this](double drawSeconds, bool drawn) {
            if (menuPending_) firstMenuFrame_ = since(started_);
            menuPending_ = false;
            if (!frameTimes_) return;
            drawSeconds_.push_back(drawSeconds);
            // afterFrame() has already pushed this frame's time without the drawing; the drawing
            // is added to that same entry.
            if (!frameSeconds_.empty()) frameSeconds_.back() += drawSeconds;
            drawnFrames_ += drawn;
        });
    }
    return f;
}

// The flag handlers and hooks capture this and run later, when the flags are parsed and the frames
// run, so they only fill lists or read state at that time.
void Desktop::attach(engine::Runner& runner) {
    runner_ = &runner;
    runner.flags().add(
        {"--screenshot", "FILE@F", "write frame F as a PNG file (repeatable; also with --headless)",
         [this](std::string_view v) { screenshots_.push_back(engine::parseFlagAtFrame("--screenshot", v)); }});
    runner.flags().add({"--frame-times", "", "on exit, print per-frame timings (with the drawing) on stderr",
                        [this](std::string_view) { frameTimes_ = true; }});
    // Scripted window input: real SDL events, handled by the window as a person's would be.
    auto event = [this](const std::string& flag, Injected::Kind kind, std::string_view v) {
        // Frames count from 0, and input for frame F is queued after frame F-1. Nothing runs
        // before frame 0 to queue its input, hence the lower limit of 1.
        auto [what, f] = engine::parseFlagAtFrame(flag, v);
        if (f < 1) throw engine::FlagError{flag, "the first frame with window input is 1"};
        Injected in{kind, f, {}, {}};
        if (kind == Injected::Kind::Key) {
            if (what != "space" && what != "escape")
                throw engine::FlagError{flag, "'" + what + "' is not space or escape"};
            in.key = what;
        } else if (kind == Injected::Kind::Focus) {
            if (what != "out" && what != "in") throw engine::FlagError{flag, "'" + what + "' is not out or in"};
            in.key = what;
        } else {
            // Splits at the first comma: "120,300" gives x 120 and y 300. --window-size shares
            // this path, so its width and height travel in the same two fields.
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
    // Only headless timings use frameStart_; with a window afterFrame() asks the front end for its
    // own start, which leaves out the limiter's wait.
    runner.addBeforeFrame([this](engine::Engine&, std::int64_t) { frameStart_ = std::chrono::steady_clock::now(); });
    runner.addAfterFrame([this](engine::Engine&, std::int64_t f) { afterFrame(*runner_->session(), f); });
    runner.addAtExit([this](engine::Engine& e) {
        report(e);
        offscreen_.reset();
    });
}

// Entries are matched by frame number and stay in the list, so several can fall on one frame and
// are queued in list order.
void Desktop::inject(std::int64_t frame) {
    // Loops by index and copies the entry, because the Finger case appends to injected_ and may
    // move its storage. The appended entry is for frame + 1, so this pass skips it and the next
    // call picks it up.
    for (std::size_t i = 0; i < injected_.size(); ++i) {
        const Injected in = injected_[i];
        if (in.frame != frame) continue;
        if (!frontend_) {
            std::cerr << "--key, --click, --finger, --window-size, --focus: there is no window; ignored\n";
            continue;
        }
        SDL_Event e{};
        switch (in.kind) {
            // SDL_PushEvent copies the event, so one struct serves for both the press and the
            // release.
            case Injected::Kind::Key:
                e.type = SDL_KEYDOWN;
                e.key.keysym.sym = in.key == "space" ? SDLK_SPACE : SDLK_ESCAPE;
                e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
                SDL_PushEvent(&e);
                e.type = SDL_KEYUP;
                SDL_PushEvent(&e);
                break;
            case Injected::Kind::Finger: {
                const engine::Vec2 size = frontend_->windowSize();
                e.type = SDL_FINGERDOWN;
                // The release matters as well: the window takes a touch as a press only when no
                // other finger is down, so a finger left down would block the next --finger.
                e.tfinger.fingerId = 1;
                // SDL gives touch positions as fractions of the window: x 200 in a window 400 wide
                // is sent as 0.5, and the front end multiplies it by the width again.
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
                frontend_->resize(static_cast<int>(in.at.x), static_cast<int>(in.at.y));
                break;
            case Injected::Kind::Focus:
                e.type = SDL_WINDOWEVENT;
                e.window.event = in.key == "out" ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
                e.window.windowID = frontend_->windowId();
                SDL_PushEvent(&e);
                break;
            case Injected::Kind::TouchMouse:
            case Injected::Kind::Click: {
                e.type = SDL_MOUSEBUTTONDOWN;
                // The front end ignores clicks with SDL_TOUCH_MOUSEID, so a TouchMouse entry
                // should cause no second press, while id 0 counts as a real mouse.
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

void Desktop::afterFrame(engine::Session& session, std::int64_t frame) {
    engine::Engine& engine = session.engine();
    inject(frame + 1);  // the window handles them at the start of the next frame
    std::vector<std::string> due;
    for (const auto& [path, f] : screenshots_) {
        if (f == frame) due.push_back(path);
    }
    // True on each frame in the home scene until firstMenuFrame_ is set; after that it stays
    // false.
    const bool firstMenu = firstMenuFrame_ < 0 && engine.sceneName() == runner_->game().homeScene;

    if (frontend_) {
        // The menu is not visible yet, so only the flag is set here; the onPresented callback
        // takes the time once the frame has been shown.
        menuPending_ = firstMenu;
        // The window draws after this hook; its present() reads the pixels first.
        for (auto& p : due) frontend_->captureNextFrame(p);
        if (frameTimes_) frameSeconds_.push_back(since(frontend_->frameStart()));  // not the limiter's wait
        return;
    }
    // A plain headless run stops here and never opens the text or creates a painter.
    if (screenshots_.empty() && !frameTimes_) return;
    // The failure is remembered, so creation is tried once and the message is printed once, not on
    // every frame.
    if (!offscreen_ && !offscreenFailed_) {
        std::string error;
        offscreen_ = Offscreen::create(error);
        if (!offscreen_) {
            offscreenFailed_ = true;
            std::cerr << "--screenshot: cannot draw offscreen: " << error << "\n";
        }
    }
    if (!offscreen_) return;
    const auto drawStart = std::chrono::steady_clock::now();
    if (!due.empty() || frameTimes_) {
        offscreen_->paint(session);
        ++drawnFrames_;
        for (const auto& path : due) {
            std::string error;
            if (!writePng(path, offscreen_->painter->pixels(), error))
                std::cerr << "--screenshot " << engine::withControlsEscaped(path) << ": " << error << "\n";
        }
    }
    if (firstMenu) firstMenuFrame_ = since(started_);
    if (frameTimes_) {
        drawSeconds_.push_back(since(drawStart));
        frameSeconds_.push_back(since(frameStart_));
    }
}

// Reports screenshots that were never reached even without --frame-times. After 100 frames the
// last is number 99, so a request for frame 100 is named here.
void Desktop::report(engine::Engine& engine) const {
    for (const auto& [path, f] : screenshots_) {
        if (f >= engine.frameCount())
            std::cerr << "--screenshot " << engine::withControlsEscaped(path) << "@" << f
                      << ": the game ended before that frame\n";
    }
    if (!frameTimes_) return;
    const Summary frame = summarise(frameSeconds_), draw = summarise(drawSeconds_);
    std::fprintf(
        stderr,
        "frame times over %zu frames (%lld drawn): frame with drawing median %.3f ms, p95 %.3f ms, max %.3f ms; "
        "drawing alone median %.3f ms, p95 %.3f ms\n",
        frameSeconds_.size(), static_cast<long long>(drawnFrames_), frame.median * 1e3, frame.p95 * 1e3,
        frame.max * 1e3, draw.median * 1e3, draw.p95 * 1e3);
    // The joined string is a temporary that lives until the end of this whole call, so its c_str()
    // is still valid while fprintf reads it.
    std::fprintf(stderr, "drawn by %s\n",
                 frontend_ ? ("our software painter, sent through the " + frontend_->rendererName()).c_str()
                           : "our software painter, offscreen");
    if (firstMenuFrame_ >= 0) std::fprintf(stderr, "first menu frame %.1f ms after start\n", firstMenuFrame_ * 1e3);
    std::fprintf(stderr, "missing-object stops: %zu (--trace-stops shows each)\n", engine.missingStops());
}

}  // namespace app
