#include "app/SdlFrontend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <thread>

#include "app/Png.h"
#include "engine/core/Format.h"

namespace app {

namespace {

double seconds(SdlFrontend::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::unique_ptr<SdlFrontend> SdlFrontend::create(const engine::GameDefinition& game, FrameRecord& record,
                                                 std::string& error) {
    // Touches become mouse clicks too (ignored by their mouse id); the mouse makes no touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no video: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlFrontend> f(new SdlFrontend(game.screen, record));

    // The game's screen, smaller when the display is not that tall.
    int w = static_cast<int>(game.screen.x), h = static_cast<int>(game.screen.y);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.h < h + 60) {
        h = std::max(400, usable.h - 60);
        w = h * static_cast<int>(game.screen.x) / static_cast<int>(game.screen.y);
    }
    f->window_ = SDL_CreateWindow(game.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!f->window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(f->window_, 225, 400);
    f->cover_ = std::make_unique<WindowCover>(f->window_);
    f->text_ = TtfText::open(error);
    if (!f->text_) return nullptr;
    f->painter_ = std::make_unique<engine::FramePainter>(*f->text_);
    // At ordinary pixel density the frames go straight into the window's surface: no GPU
    // context (which costs a hundred milliseconds of start-up and tens of megabytes, more
    // again for a GL emulated in software), and only the changed tiles travel. HiDPI screens,
    // with four times the pixels, send them through a renderer's texture, accelerated where
    // there is a GPU; SDL_RENDER_DRIVER chooses one for itself.
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(f->window_, &pw, &ph);
    const bool hidpi = pw > w * 3 / 2;
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool onSurface = false;
    if (!hidpi && !(forced && *forced)) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        onSurface = SDL_GetWindowSurface(f->window_) != nullptr;
    }
    if (onSurface) {
        f->rendererName_ = "window surface";
    } else if (!f->openRenderer()) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return nullptr;
    }

    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(f->window_), &mode) == 0 && mode.refresh_rate >= 30)
        f->period_ = 1.0 / std::min(mode.refresh_rate, 240);
    return f;
}

SdlFrontend::~SdlFrontend() {
    // At the end of the process the window system closes the window with the connection;
    // a closing of our own waits for its answers (up to ten milliseconds on a busy server).
    if (leftToProcessEnd_) return;
    if (texture_) SDL_DestroyTexture(texture_);
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlFrontend::openRenderer() {
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!sdlRenderer_) return false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdlRenderer_, &info);
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    rendererName_ = std::string(info.name ? info.name : "?") + " renderer";
    dirty_ = true;
    return true;
}

// --- Input ----------------------------------------------------------------------------------

engine::Letterbox SdlFrontend::windowLetterbox() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    return engine::letterboxFor(screen_, static_cast<float>(ww), static_cast<float>(wh));
}

void SdlFrontend::pressAtWindowPoint(engine::Session& session, float wx, float wy) {
    session.press(windowLetterbox().toGame({wx, wy}));
}

bool SdlFrontend::pollInput(engine::Session& session) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        rumble_.handle(e);
        if (cover_->take(e)) {
            if (!cover_->covered()) dirty_ = true;  // seen again: drawn again whole
            continue;
        }
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
                noteFocus(e);
                dirty_ = true;  // resized, exposed, shown: draw again whole
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                    pressAtWindowPoint(session, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                break;
            case SDL_FINGERDOWN: {
                // The primary pointer: only a finger that touches an empty screen.
                const bool first = fingers_.empty();
                fingers_.insert(e.tfinger.fingerId);
                if (first) {
                    int ww = 0, wh = 0;
                    SDL_GetWindowSize(window_, &ww, &wh);
                    pressAtWindowPoint(session, e.tfinger.x * static_cast<float>(ww),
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
                        pressAtWindowPoint(session, static_cast<float>(mx), static_cast<float>(my));
                    else
                        session.press({screen_.x * 0.5f, screen_.y * 0.5f});
                } else if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                    session.pressBack();
                }
                break;
            default:
                break;
        }
    }
    const bool minimised = (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    showHidden(session, minimised || focusLost_);
    if (minimised) {
        sleepWhileHidden();
        return !SDL_QuitRequested();
    }
    return true;
}

void SdlFrontend::noteFocus(const SDL_Event& e) {
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focusLost_ = true;
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focusLost_ = false;
}

void SdlFrontend::showHidden(engine::Session& session, bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    session.engine().setHidden(hidden);
}

void SdlFrontend::sleepWhileHidden() {
    // No frames, no CPU until the window is back; the time away never reaches the game.
    const auto from = Clock::now();
    SDL_Event e;
    while ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) && SDL_WaitEvent(&e)) {
        rumble_.handle(e);
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            break;
        }
        if (e.type == SDL_WINDOWEVENT) noteFocus(e);
    }
    suspended_ += seconds(Clock::now() - from);
    dirty_ = true;
}

// --- Frames ---------------------------------------------------------------------------------

double SdlFrontend::waitFrame() {
    auto now = Clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        record_.frameStarted();
        return period_;
    }
    // With vsync the present already waits for the screen; the limiter then only catches
    // drivers that ignore it, so it aims a little short of a full period. Without the focus
    // the frames come slower (the menu animates on at 30 a second; a run is paused).
    const double fps = record_.fpsWithoutFocus;
    const double period = focusLost_ && fps > 0 ? std::max(period_, 1.0 / fps) : period_;
    const double target = vsync_ && period == period_ ? period * 0.9 : period;
    const auto due = last_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(target));
    if (now < due) {
        std::this_thread::sleep_until(due);
        now = Clock::now();
    }
    const double dt = std::max(0.0, seconds(now - last_) - suspended_);
    suspended_ = 0;
    last_ = now;
    record_.frameStarted();  // the frame's own work starts after the limiter's wait
    return dt;
}

// The window's surface when it can be drawn into. Null when the system cannot make one for the
// window's size, or makes one larger than its own sizes can count (a window grown past what the
// screen can take): told once, until there is one again.
SDL_Surface* SdlFrontend::windowSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    std::string why;
    if (!surface) {
        why = SDL_GetError();
    } else if (static_cast<std::int64_t>(surface->pitch) * surface->h > std::numeric_limits<int>::max()) {
        why = "the window is too large (" + std::to_string(surface->w) + " x " + std::to_string(surface->h) + ")";
        surface = nullptr;
    }
    if (!surface) {
        if (!noTarget_) std::cerr << "window: lost the window's surface: " << why << "\n";
        noTarget_ = true;
        return nullptr;
    }
    noTarget_ = false;
    return surface;
}

void SdlFrontend::pixelSize(int& w, int& h) {
    w = h = 0;
    if (sdlRenderer_) {
        SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    } else if (SDL_Surface* surface = windowSurface()) {
        w = surface->w;
        h = surface->h;
    }
}

// The painted rectangles into the window's surface or the renderer's frame, not shown yet.
void SdlFrontend::upload(const std::vector<engine::PixelRect>& rects) {
    const engine::Pixels& px = painter_->pixels();
    const int pitch = px.width * 4;
    if (sdlRenderer_) {
        int tw = 0, th = 0;
        if (texture_) SDL_QueryTexture(texture_, nullptr, nullptr, &tw, &th);
        if (!texture_ || tw != px.width || th != px.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, px.width,
                                         px.height);
            if (!texture_) {
                if (!noTarget_) std::cerr << "window: cannot make the frame's texture: " << SDL_GetError() << "\n";
                noTarget_ = true;
                return;
            }
            SDL_UpdateTexture(texture_, nullptr, px.data.data(), pitch);
            noTarget_ = false;
        } else {
            for (const engine::PixelRect& r : rects) {
                const SDL_Rect to{r.x0, r.y0, r.width(), r.height()};
                SDL_UpdateTexture(texture_, &to, px.row(r.y0) + r.x0, pitch);
            }
        }
        SDL_RenderCopy(sdlRenderer_, texture_, nullptr, nullptr);
        return;
    }
    sent_.clear();
    SDL_Surface* surface = windowSurface();
    if (!surface) return;
    // Our pixels are 0xFFRRGGBB words: copied as they are into the usual surface formats,
    // converted by SDL into any other.
    const Uint32 format = surface->format->format;
    const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    SDL_Surface* source = sameLayout
                              ? nullptr
                              : SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(px.data.data()), px.width,
                                                                   px.height, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
    SDL_LockSurface(surface);
    for (const engine::PixelRect& r0 : rects) {
        const engine::PixelRect r = r0.intersect({0, 0, surface->w, surface->h});
        if (r.empty()) continue;
        sent_.push_back({r.x0, r.y0, r.width(), r.height()});
        if (!sameLayout) continue;
        for (int y = r.y0; y < r.y1; ++y)
            std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch +
                            static_cast<std::ptrdiff_t>(r.x0) * 4,
                        px.row(y) + r.x0, static_cast<std::size_t>(r.width()) * 4);
    }
    SDL_UnlockSurface(surface);
    if (source) {
        for (SDL_Rect to : sent_) {
            SDL_Rect from = to;
            SDL_BlitSurface(source, &from, surface, &to);
        }
        SDL_FreeSurface(source);
    }
}

// What the window is about to show, as a PNG file.
void SdlFrontend::capture(const std::string& path) {
    std::string error;
    engine::Pixels shot;
    bool read = false;
    if (sdlRenderer_) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
        shot.resize(std::max(1, w), std::max(1, h));
        read = SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot.data.data(),
                                    shot.width * 4) == 0;
    } else if (SDL_Surface* surface = windowSurface()) {
        shot.resize(surface->w, surface->h);
        read = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                 SDL_PIXELFORMAT_ARGB8888, shot.data.data(), shot.width * 4) == 0;
    }
    if (!read)
        error = SDL_GetError();
    else if (writePng(path, shot, error))
        return;
    std::cerr << "--screenshot " << engine::withControlsEscaped(path) << ": " << error << "\n";
}

std::optional<engine::FrameOutput> SdlFrontend::outputSize() {
    if (cover_->covered()) {
        ++record_.coveredFrames;
        return std::nullopt;  // no one can see it: not composed, not drawn
    }
    drawStart_ = Clock::now();
    pixelSize(outputWidth_, outputHeight_);
    return engine::FrameOutput{{static_cast<float>(outputWidth_), static_cast<float>(outputHeight_)}, {}};
}

void SdlFrontend::present(const engine::DrawList& frame) {
    if (dirty_) painter_->forget();
    const std::vector<engine::PixelRect>& rects = painter_->paint(frame, outputWidth_, outputHeight_);
    std::vector<std::string>& captures = record_.capturesDue;
    // A renderer's frame is gone once presented: a screenshot needs it sent again.
    const bool drawn = !rects.empty() || (sdlRenderer_ && !captures.empty());
    if (drawn) upload(rects);
    // Screenshots are read from what the window is about to show, before it is shown.
    for (const std::string& path : captures) capture(path);
    captures.clear();
    if (drawn) {
        if (sdlRenderer_)
            SDL_RenderPresent(sdlRenderer_);
        else if (!sent_.empty())
            SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
    }
    dirty_ = false;
    record_.presented(drawStart_, drawn);
}

void SdlFrontend::share(const std::string& code) {
    if (SDL_SetClipboardText(code.c_str()) != 0)
        engine::standardError() << "share: the clipboard cannot be had (" << SDL_GetError() << "); the code: " << code
                                << "\n";
}

}  // namespace app
