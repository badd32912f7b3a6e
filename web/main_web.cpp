// The game in the browser: the runner over the game's definition, on the browser's host (the
// data compiled into the module, the page's clock, language, links and console) with the
// page's canvas and input as its front end, WebAudio as its sound, and localStorage as the
// store.
//
// The start-up is the runner's own, the same as on the desktop (Runner::start: registry, scene
// data, front end, store, engine, the configuration hook, the start-up scene), but the loop
// belongs to the browser: each requestAnimationFrame calls flipwall_frame, one Runner::step()
// (the runner composes the frame and the page only draws it) with the real time since the last
// one (it rests while the tab is hidden, and the time away is left out, as a minimised window's
// is). Input comes from page.js as it happens and goes to the session's press() and
// pressBack(), queued for the next frame.
//
// The page's address may carry runner flags for tests (index.html: ?flag=--seed&flag=7&...).
// Such a run always plays on a memory store, so no address can change what a player saved.
//
// An address ending in #run=CODE opens straight into that replay (once the game has started,
// in place of the menu); one that cannot be played is one line on the console and the game
// starts as always.
//
// page.js calls the flipwall_* functions below; flipwall_status, flipwall_dump,
// flipwall_replays, flipwall_press_object and flipwall_object_point serve the page's test
// interface (window.flipwall in page.js).
#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/draw/DrawList.h"
#include "engine/runner/Runner.h"
#include "game/Game.h"
#include "web/AdNetworkMemory.h"
#include "web/Canvas.h"
#include "web/WebAudio.h"
#include "web/WebHost.h"

namespace {

// The page's sharing (page.js): the share sheet where there is one, else the clipboard.
EM_JS(void, js_share, (const char* code), { window.flipwallShare(UTF8ToString(code)); });

// The replay code of the address's "#run=" (taken away from the address), or "".
EM_JS(int, js_run_code, (char* out, int capacity), {
    const code = window.flipwallRunCode();
    stringToUTF8(code, out, capacity);
    return lengthBytesUTF8(code);
});

// The page as the runner's front end: the canvas and the frame clock.
class PageFrontend final : public engine::Frontend {
public:
    explicit PageFrontend(engine::Vec2 screen) : screen(screen) {}

    // The page's input arrives between frames (flipwall_press, flipwall_back).
    bool pollInput(engine::Session&) override { return true; }
    double waitFrame() override {
        const double now = emscripten_get_now() / 1000.0;
        const double dt = lastTime < 0 ? 1.0 / 60.0 : now - lastTime;
        lastTime = now;
        return dt;
    }
    // A phone's screen: the bands around the game carry its scenery, the game keeps inside the
    // safe area (clear of a notch and the home indicator).
    std::optional<engine::FrameOutput> outputSize() override {
        size = canvas.fit();
        return engine::FrameOutput{{static_cast<float>(size.width), static_cast<float>(size.height)},
                                   engine::Surround{true, size.safe}};
    }
    void present(const engine::DrawList& frame) override {
        box = frame.letterbox();
        canvas.draw(frame);
    }
    bool canQuit() override { return false; }  // a page cannot close its tab
    void vibrate(int milliseconds) override { web::vibrate(milliseconds); }
    void share(const std::string& code) override { js_share(code.c_str()); }
    // Where the game's area lay in the canvas in the frame shown last (a banner's band may have
    // moved it): a tap's CSS pixels are mapped through it.
    const engine::Letterbox& letterbox() const { return box; }

    engine::Vec2 screen;
    web::Canvas canvas;
    web::CanvasSize size;
    double lastTime = -1;  // seconds; -1: the next frame is the first after a rest
    engine::Letterbox box;
};

// The browser's host with the page as its front end and WebAudio as its sound.
class Page final : public web::WebHost {
public:
    std::unique_ptr<engine::Frontend> makeFrontend(const engine::GameDefinition& game, std::string&) override {
        auto f = std::make_unique<PageFrontend>(game.screen);
        frontend = f.get();
        return f;
    }
    std::unique_ptr<engine::AudioSink> makeAudio(const engine::GameDefinition& game) override {
        auto a = std::make_unique<web::WebAudio>(game.scores, engine::standardError());
        audio = a.get();
        return a;
    }
    PageFrontend* frontend = nullptr;  // owned by the runner
    web::WebAudio* audio = nullptr;    // owned by the runner
};

// The game as the page plays it: without the game's own scene checks (game::SceneChecks), so
// here --check-scenes says where they run.
engine::GameDefinition pageGame() {
    engine::GameDefinition g = game::definition(FLIPWALL_SCENES_DIR, FLIPWALL_CONFIG_FILE, game::SceneChecks::LeftOut);
    // The ad network keeps its memory in the page's storage.
    g.services.find<ads::SimulatedAds>()->setMemoryMaker(web::networkMemoryInPage);
    g.checkScenes = [](const engine::SceneLibrary&, std::vector<engine::Problem>& problems) {
        problems.push_back({"--check-scenes", "", "",
                            "the game's scene checks run in the desktop build (flipwall --check-scenes); "
                            "the page checked only what loading checks"});
    };
    return g;
}

struct App {
    Page page;
    engine::Runner runner{pageGame(), page};
};

App* app = nullptr;

// The game being played, its page and its sound, or null before the start and after the end.
engine::Session* session() { return app ? app->runner.session() : nullptr; }
PageFrontend* page() { return session() ? app->page.frontend : nullptr; }
web::WebAudio* sound() { return session() ? app->page.audio : nullptr; }

// The page's frames: flipwall_frame at every animation frame until it says the game has ended
// (the browser's own requestAnimationFrame; it rests while the tab is hidden).
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_start_frames, (), {
    const frame = () => {
        if (Module["_flipwall_frame"]()) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
});
// clang-format on

}  // namespace

extern "C" {

// One frame of the game; 0 once it has ended: the flags' frames have run (a test run), the
// dumps went to the console.
EMSCRIPTEN_KEEPALIVE int flipwall_frame() {
    if (!app || !session()) return 0;
    if (app->runner.step()) return 1;
    app->runner.finish();
    app->page.frontend = nullptr;
    app->page.audio = nullptr;
    return 0;
}

// A tap or click at a CSS pixel of the canvas.
EMSCRIPTEN_KEEPALIVE void flipwall_press(float cssX, float cssY) {
    PageFrontend* f = page();
    if (!f || f->size.width <= 0) return;  // before the first frame there is no picture to tap
    session()->press(f->letterbox().toGame({cssX * f->size.pixelRatio, cssY * f->size.pixelRatio}));
}

// The system back button (Escape).
EMSCRIPTEN_KEEPALIVE void flipwall_back() {
    if (engine::Session* s = session()) s->pressBack();
}

// The page was hidden or shown: the game hears of it (a run pauses), and the time it spent
// hidden never reaches the game.
EMSCRIPTEN_KEEPALIVE void flipwall_visible(int visible) {
    PageFrontend* f = page();
    if (!f) return;
    if (visible) f->lastTime = -1;
    session()->engine().setHidden(!visible);
}

// The audio context exists: returns the block that flipwall_audio_mix fills (null once the
// game has ended).
EMSCRIPTEN_KEEPALIVE float* flipwall_audio_open(int sampleRate, int blockSize) {
    web::WebAudio* a = sound();
    if (!a) return nullptr;
    a->open(sampleRate, blockSize);
    return a->block();
}

// Fills the block; 0 once the game has ended (the block is gone: the page plays silence).
EMSCRIPTEN_KEEPALIVE int flipwall_audio_mix() {
    web::WebAudio* a = sound();
    if (!a) return 0;
    a->mix();
    return 1;
}

// "x,y" in CSS pixels of the canvas, or "" when the object is not on screen.
EMSCRIPTEN_KEEPALIVE const char* flipwall_object_point(const char* name) {
    static std::string out;
    out.clear();
    PageFrontend* f = page();
    if (!f) return out.c_str();
    if (auto at = session()->screenPointOf(name)) {
        const engine::Vec2 px = f->letterbox().toOutput(*at);
        const float r = f->size.pixelRatio;
        out = std::to_string(px.x / r) + "," + std::to_string(px.y / r);
    }
    return out.c_str();
}

// The runner's dump of that kind ("store", "scene" or "world"), as --dump-store, --dump-scene
// and --dump-world print it; "" for another kind, and once the game has ended.
EMSCRIPTEN_KEEPALIVE const char* flipwall_dump(const char* kind) {
    static std::string out;
    engine::Session* s = session();
    out = s ? engine::dumpText(kind, s->engine(), s->store()).value_or("") : "";
    return out.c_str();
}

// A press in the next frame where the main camera sees the active object of that name, as the
// runner's --press makes it; 0 when the object is not on screen (nothing is pressed).
EMSCRIPTEN_KEEPALIVE int flipwall_press_object(const char* name) {
    engine::Session* s = session();
    const std::optional<engine::Vec2> at = s ? s->screenPointOf(name) : std::nullopt;
    if (at) s->engine().queuePress(*at);
    return at ? 1 : 0;
}

// The replays the game keeps (its best and last runs), as a JSON object of names and codes
// ("null" once the game has ended).
EMSCRIPTEN_KEEPALIVE const char* flipwall_replays() {
    static std::string out;
    engine::Session* s = session();
    if (!s) return "null";
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [name, code] : s->store().replays()) j[name] = code;
    out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return out.c_str();
}

// What the page shows and plays now, as JSON ("null" once the game has ended).
EMSCRIPTEN_KEEPALIVE const char* flipwall_status() {
    static std::string out;
    PageFrontend* f = page();
    if (!f) return "null";
    engine::Engine& e = session()->engine();
    nlohmann::json j;
    j["scene"] = e.sceneName();
    j["frames"] = e.frameCount();
    j["drawn"] = f->canvas.framesDrawn();
    j["canvas"] = {f->size.width, f->size.height, f->size.pixelRatio};
    const engine::Letterbox box = f->letterbox();
    const engine::Vec2 screen = session()->screen();
    j["area"] = {box.x, box.y, screen.x * box.scale, screen.y * box.scale};  // the game's, canvas pixels
    j["language"] = e.systemLanguage();
    const web::WebAudio& a = *sound();
    j["audio"] = {{"sample_rate", a.sampleRate()}, {"blocks", a.blocksMixed()}, {"peak", a.peak()}};
    j["store"] = engine::dumpStore(session()->store());
    j["suspended"] = e.suspended();  // a full-screen overlay (an ad) covers the game
    j["replaying"] = e.replaying();  // a replay plays (watched, or a #run= link)
    out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return out.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Flags from the page's address: a test run, on a memory store whatever they say.
    if (!args.empty()) args.insert(args.end(), {"--store", ":memory:"});
    app = new App();
    if (const auto status = app->runner.start(args)) return *status;
    // A shared replay's link: its code is outside input, read as such.
    std::string code(engine::ReplayLimits::kMaxBytes * 2, '\0');
    const int length = js_run_code(code.data(), static_cast<int>(code.size()));
    if (length > 0) {
        code.resize(std::min<std::size_t>(static_cast<std::size_t>(length), code.size() - 1));
        if (const std::string why = session()->watchCode(code); !why.empty())
            web::consoleWarn("#run=: " + why + "; the game starts as always");
    }
    js_start_frames();
    return 0;
}
