// The game in the browser: the engine over the page's canvas, input, WebAudio and localStorage,
// with the scene data compiled in, one frame per animation frame of the page.
//
// What the runner does on the desktop happens here in the same order (registry, scene data,
// configuration, store, engine, start-up scene), but the loop belongs to the browser: each
// requestAnimationFrame runs one engine frame with the real time since the last one (it rests
// while the tab is hidden, and the time away is left out, as a minimised window's is). Input
// comes from page.js as it happens and is queued for the next frame.
//
// page.js calls the flipwall_* functions below; flipwall_status, flipwall_dump,
// flipwall_press_object and flipwall_object_point serve the page's test interface
// (window.flipwall in page.js).
#include <emscripten.h>

#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "ads/AdSdk.h"
#include "ads/simulated/AdCards.h"
#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "engine/draw/DrawList.h"
#include "engine/runner/Runner.h"
#include "engine/store/Store.h"
#include "foundation/Config.h"
#include "game/Game.h"
#include "game/PlatformReactions.h"
#include "web/Canvas.h"
#include "web/EmbeddedScenes.h"
#include "web/WebAudio.h"
#include "web/WebPlatform.h"

namespace {

constexpr engine::Vec2 kScreen{450, 800};  // the engine's screen, as on the desktop

struct App {
    web::WebPlatform platform{kScreen};
    engine::Registry registry;
    std::unique_ptr<engine::SceneLibrary> library;
    std::unique_ptr<engine::Store> store;
    std::unique_ptr<engine::Engine> engine;
    std::shared_ptr<ads::AdSdk> ads;
    engine::DrawList frame;
    web::Canvas canvas;
    web::CanvasSize size;
    web::WebAudio audio{std::cerr};
    double lastTime = -1;  // seconds; -1: the next frame is the first after a rest
    bool quitSaid = false;
};

App* app = nullptr;

void tick() {
    App& a = *app;
    const double now = emscripten_get_now() / 1000.0;
    const double dt = a.lastTime < 0 ? 1.0 / 60.0 : now - a.lastTime;
    a.lastTime = now;
    a.engine->frame(dt);
    if (a.engine->quitRequested() && !a.quitSaid) {
        a.quitSaid = true;  // a page cannot close its tab; the game goes on
        a.platform.log("the game asked to quit; a page stays open");
    }
    a.audio.sync(*a.engine);
    engine::updateTrails(*a.engine);
    a.size = a.canvas.fit();
    a.frame.build(*a.engine, static_cast<float>(a.size.width), static_cast<float>(a.size.height));
    ads::addAdCards(a.frame, *a.ads, kScreen);
    a.canvas.draw(a.frame);
}

// A CSS pixel of the canvas in the engine's screen pixels.
engine::Vec2 toScreen(float cssX, float cssY) {
    const App& a = *app;
    const engine::Letterbox box =
        engine::letterboxFor(kScreen, static_cast<float>(a.size.width), static_cast<float>(a.size.height));
    return box.toGame({cssX * a.size.pixelRatio, cssY * a.size.pixelRatio});
}

// The on-screen position of an active object of that name, as the runner's --press finds it.
std::optional<engine::Vec2> screenPointOf(const std::string& name) {
    engine::Engine& e = *app->engine;
    if (!e.mainCamera()) return std::nullopt;
    std::optional<engine::Vec2> at;
    e.forEachObject([&](engine::SceneObject& o) {
        if (at || o.name() != name || !o.activeInHierarchy() || o.destroyPending()) return;
        const engine::Vec2 s = e.worldToScreen(o.position());
        if (s.x >= 0 && s.y >= 0 && s.x < kScreen.x && s.y < kScreen.y) at = s;
    });
    return at;
}

}  // namespace

extern "C" {

// A tap or click at a CSS pixel of the canvas. While a full-screen ad covers the game the tap
// is the ad's: its close control closes it, the game sees none.
EMSCRIPTEN_KEEPALIVE void flipwall_press(float cssX, float cssY) {
    if (app->size.width <= 0) return;  // before the first frame there is no picture to tap
    const engine::Vec2 at = toScreen(cssX, cssY);
    if (app->ads->covering()) {
        if (ads::adCloseControl().contains(at)) app->ads->closeOverlay();
        return;
    }
    app->engine->queuePress(at);
}

// The system back button (Escape): closes a full-screen ad, else presses the run's stop
// button or the menu panel's back button, whichever is on screen.
EMSCRIPTEN_KEEPALIVE void flipwall_back() {
    if (app->ads->covering()) {
        app->ads->closeOverlay();
        return;
    }
    for (const char* name : {"b_stop", "back", "back_menu"}) {
        if (auto at = screenPointOf(name)) {
            app->engine->queuePress(*at);
            return;
        }
    }
}

// The page was hidden or shown: the game hears of it (a run pauses), and the time it spent
// hidden never reaches the game.
EMSCRIPTEN_KEEPALIVE void flipwall_visible(int visible) {
    if (visible) app->lastTime = -1;
    app->engine->setHidden(!visible);
}

// The audio context exists: returns the block that flipwall_audio_mix fills.
EMSCRIPTEN_KEEPALIVE float* flipwall_audio_open(int sampleRate, int blockSize) {
    app->audio.open(sampleRate, blockSize);
    return app->audio.block();
}

EMSCRIPTEN_KEEPALIVE void flipwall_audio_mix() { app->audio.mix(); }

// "x,y" in CSS pixels of the canvas, or "" when the object is not on screen.
EMSCRIPTEN_KEEPALIVE const char* flipwall_object_point(const char* name) {
    static std::string out;
    out.clear();
    if (auto at = screenPointOf(name)) {
        const engine::Letterbox box =
            engine::letterboxFor(kScreen, static_cast<float>(app->size.width), static_cast<float>(app->size.height));
        const engine::Vec2 px = box.toOutput(*at);
        const float r = app->size.pixelRatio;
        out = std::to_string(px.x / r) + "," + std::to_string(px.y / r);
    }
    return out.c_str();
}

// The runner's dump of that kind ("store", "scene" or "world"), as --dump-store,
// --dump-scene and --dump-world print it; "" for another kind.
EMSCRIPTEN_KEEPALIVE const char* flipwall_dump(const char* kind) {
    static std::string out;
    out = engine::dumpText(kind, *app->engine, *app->store).value_or("");
    return out.c_str();
}

// A press where the main camera sees the active object of that name, in the next frame, as
// the runner's --press makes it; 0 when the object is not on screen (nothing is pressed).
EMSCRIPTEN_KEEPALIVE int flipwall_press_object(const char* name) {
    const std::optional<engine::Vec2> at = screenPointOf(name);
    if (at) app->engine->queuePress(*at);
    return at ? 1 : 0;
}

// What the page shows and plays now, as JSON.
EMSCRIPTEN_KEEPALIVE const char* flipwall_status() {
    static std::string out;
    const App& a = *app;
    nlohmann::json j;
    j["scene"] = a.engine->sceneName();
    j["frames"] = a.engine->frameCount();
    j["drawn"] = a.canvas.framesDrawn();
    j["canvas"] = {a.size.width, a.size.height, a.size.pixelRatio};
    j["language"] = app->platform.systemLanguage();
    j["audio"] = {{"sample_rate", a.audio.sampleRate()}, {"blocks", a.audio.blocksMixed()}, {"peak", a.audio.peak()}};
    j["store"] = engine::dumpStore(*a.store);
    j["covered_by_ad"] = a.ads->covering();
    out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return out.c_str();
}

}  // extern "C"

int main() {
    app = new App();
    App& a = *app;
    const engine::GameDefinition game = game::definition("", "");
    game.registerBehaviours(a.registry);
    std::vector<engine::Problem> problems;
    const auto& files = web::embeddedFiles();
    a.library = web::libraryFromFiles(files, "scenes", a.registry, problems);
    if (!problems.empty()) {
        for (const auto& p : problems) std::cerr << p.text() << "\n";
        std::cerr << "the scene data has problems; cannot start" << std::endl;
        return 1;
    }
    const web::DataFile* config = web::findFile(files, "config/flipwall.json");
    game::setConfig(config ? game::parseConfig(config->text, std::string(config->path), std::cerr) : game::Config{});

    a.store = engine::openStore(engine::defaultStorePath(game.appName), std::cerr);
    a.ads = ads::sdk();
    a.engine = std::make_unique<engine::Engine>(a.platform, *a.store, a.registry, *a.library,
                                                static_cast<std::uint32_t>(std::time(nullptr)));
    a.engine->setGravity(game.gravity);
    game::reactToPlatform(*a.engine);
    a.engine->loadScene(0);
    emscripten_set_main_loop(tick, 0, false);
    return 0;
}
