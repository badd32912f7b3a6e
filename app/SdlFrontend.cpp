#include "app/SdlFrontend.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

namespace app {

namespace {

double seconds(SdlFrontend::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::unique_ptr<SdlFrontend> SdlFrontend::create(std::string& error) {
    // Touches become mouse clicks too (ignored by their mouse id); the mouse makes no touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no video: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlFrontend> f(new SdlFrontend());

    // About 450 x 800, smaller when the screen is not that tall.
    int w = static_cast<int>(kGameWidth), h = static_cast<int>(kGameHeight);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.h < h + 60) {
        h = std::max(400, usable.h - 60);
        w = h * 9 / 16;
    }
    f->window_ = SDL_CreateWindow("Flipwall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!f->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(f->window_, 225, 400);
    // At ordinary pixel density the scenes draw in a few milliseconds in software, while a GPU
    // context costs a hundred milliseconds of start-up and tens of megabytes (more again for
    // a GL emulated in software on machines without a GPU). HiDPI screens, with four times
    // the pixels, get the accelerated renderer; SDL_RENDER_DRIVER chooses for itself.
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(f->window_, &pw, &ph);
    const bool hidpi = pw > w * 3 / 2;
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!hidpi && !(forced && *forced)) {
        // Our own software renderer over the window's surface: the picture stays between
        // frames, so only what changed is drawn and sent to the screen.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        f->useSurface_ = f->attachSurface();
    }
    if (!f->sdlRenderer_) f->sdlRenderer_ = SDL_CreateRenderer(f->window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!f->sdlRenderer_) f->sdlRenderer_ = SDL_CreateRenderer(f->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!f->sdlRenderer_) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(f->sdlRenderer_, &info);
    f->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    f->rendererName_ = std::string(info.name ? info.name : "?") +
                       (f->useSurface_ ? " (on the window surface, changed tiles only)" : "");
    f->ads_ = ads::sdk();
    if (!f->renderer_) f->renderer_ = SdlRenderer::create(f->sdlRenderer_, error);
    if (!f->renderer_) return nullptr;
    f->renderer_->setAds(f->ads_);

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(f->window_), &mode) == 0 && mode.refresh_rate >= 30)
        f->period_ = 1.0 / std::min(mode.refresh_rate, 240);
    f->audio_ = SdlAudio::open();
    return f;
}

SdlFrontend::~SdlFrontend() {
    audio_.reset();
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlFrontend::attachSurface() {
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    sdlRenderer_ = nullptr;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    sdlRenderer_ = SDL_CreateSoftwareRenderer(surface);
    if (!sdlRenderer_) return false;
    std::string error;
    renderer_ = SdlRenderer::create(sdlRenderer_, error);
    if (!renderer_) {
        SDL_DestroyRenderer(sdlRenderer_);
        sdlRenderer_ = nullptr;
        return false;
    }
    if (ads_) renderer_->setAds(ads_);
    surfaceStale_ = false;
    dirty_ = true;
    return true;
}

// --- Input ----------------------------------------------------------------------------------

Letterbox SdlFrontend::windowLetterbox() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    return letterboxFor(ww, wh);
}

void SdlFrontend::pressAtWindowPoint(engine::Engine& engine, float wx, float wy) {
    press(engine, windowLetterbox().toGame(wx, wy));
}

void SdlFrontend::press(engine::Engine& engine, engine::Vec2 at) {
    // A full-screen ad takes the taps: its close control closes it, the game sees none.
    if (ads_ && ads_->covering()) {
        if (closeControl().contains(at)) ads_->closeOverlay();
        return;
    }
    engine.queuePress(at);
}

void SdlFrontend::pressBack(engine::Engine& engine) {
    if (ads_ && ads_->covering()) {
        ads_->closeOverlay();  // back closes the ad, as on a phone
        return;
    }
    if (!engine.mainCamera()) return;
    const engine::Vec2 screen = engine.screenSize();
    for (const char* name : {"b_stop", "back", "back_menu"}) {
        std::optional<engine::Vec2> at;
        engine.forEachObject([&](engine::SceneObject& o) {
            if (at || o.name() != name || !o.activeInHierarchy() || o.destroyPending()) return;
            const engine::Vec2 s = engine.worldToScreen(o.position());
            if (s.x >= 0 && s.y >= 0 && s.x < screen.x && s.y < screen.y) at = s;
        });
        if (at) {
            engine.queuePress(*at);
            return;
        }
    }
}

bool SdlFrontend::pumpEvents(engine::Engine& engine) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) surfaceStale_ = true;  // a new surface
                dirty_ = true;  // resized, exposed, shown: draw again
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                    pressAtWindowPoint(engine, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                break;
            case SDL_FINGERDOWN: {
                // The primary pointer: only a finger that touches an empty screen.
                const bool first = fingers_.empty();
                fingers_.insert(e.tfinger.fingerId);
                if (first) {
                    int ww = 0, wh = 0;
                    SDL_GetWindowSize(window_, &ww, &wh);
                    pressAtWindowPoint(engine, e.tfinger.x * static_cast<float>(ww),
                                       e.tfinger.y * static_cast<float>(wh));
                }
                break;
            }
            case SDL_FINGERUP:
                fingers_.erase(e.tfinger.fingerId);
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_SPACE) {
                    int mx = 0, my = 0;
                    SDL_GetMouseState(&mx, &my);
                    if (SDL_GetMouseFocus() == window_)
                        pressAtWindowPoint(engine, static_cast<float>(mx), static_cast<float>(my));
                    else
                        press(engine, {kGameWidth * 0.5f, kGameHeight * 0.5f});
                } else if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                    pressBack(engine);
                }
                break;
            default:
                break;
        }
    }
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
        sleepWhileHidden();
        return !SDL_QuitRequested();
    }
    return true;
}

void SdlFrontend::sleepWhileHidden() {
    // No frames, no sound, no CPU until the window is back; the time away never reaches the game.
    const auto from = Clock::now();
    if (audio_) audio_->pause(true);
    SDL_Event e;
    while ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) && SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            break;
        }
    }
    if (audio_) audio_->pause(false);
    suspended_ += seconds(Clock::now() - from);
    dirty_ = true;
}

// --- Frames ---------------------------------------------------------------------------------

double SdlFrontend::waitFrame() {
    auto now = Clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        return period_;
    }
    // With vsync the present already waits for the screen; the limiter then only catches
    // drivers that ignore it, so it aims a little short of a full period.
    const double target = vsync_ ? period_ * 0.9 : period_;
    const auto due = last_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(target));
    if (now < due) {
        std::this_thread::sleep_until(due);
        now = Clock::now();
    }
    const double dt = std::max(0.0, seconds(now - last_) - suspended_);
    suspended_ = 0;
    last_ = now;
    return dt;
}

void SdlFrontend::present(engine::Engine& engine) {
    const auto start = Clock::now();
    if (audio_) audio_->sync(engine);
    if (useSurface_ && surfaceStale_ && !attachSurface()) {
        std::cerr << "window: lost the window's surface: " << SDL_GetError() << "\n";
        useSurface_ = false;
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        std::string error;
        renderer_ = sdlRenderer_ ? SdlRenderer::create(sdlRenderer_, error) : nullptr;
        if (!renderer_) {
            std::cerr << "window: cannot draw any more\n";
            std::exit(1);
        }
        renderer_->setAds(ads_);
    }
    renderer_->updateTrails(engine);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    const std::uint64_t fingerprint = renderer_->prepare(engine, w, h);
    bool drawn = false;
    if (useSurface_) {
        // Only the tiles that changed are drawn and sent; a still screen costs nothing.
        std::vector<SDL_Rect> rects = dirty_ ? std::vector<SDL_Rect>{{0, 0, w, h}} : renderer_->dirtyRects();
        if (!rects.empty()) {
            for (const SDL_Rect& r : rects) renderer_->draw(dirty_ ? nullptr : &r);
            SDL_RenderFlush(sdlRenderer_);
            for (const std::string& path : captures_) capture(path);
            SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
            renderer_->markShown();
            drawn = true;
        } else {
            for (const std::string& path : captures_) capture(path);
        }
    } else {
        // A still screen is not drawn again: the menu at rest costs next to nothing.
        if (dirty_ || fingerprint != shown_ || !captures_.empty()) {
            renderer_->draw();
            for (const std::string& path : captures_) capture(path);
            SDL_RenderPresent(sdlRenderer_);
            drawn = true;
        }
    }
    captures_.clear();
    shown_ = fingerprint;
    dirty_ = false;
    if (onPresented_) onPresented_(seconds(Clock::now() - start), drawn);
}

void SdlFrontend::capture(const std::string& path) {
    std::string error;
    if (!captureRenderer(sdlRenderer_, path, error)) std::cerr << "--screenshot " << path << ": " << error << "\n";
}

}  // namespace app
