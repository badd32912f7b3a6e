// The floor: the least a desktop game can cost. A 450 x 800 window that shows its frames at 60
// frames a second through the same path the game's window takes at ordinary pixel density (our
// own pixels, the changed rectangles copied into the window's surface and sent, no GPU
// context). Bare, it shows one unchanging frame and does nothing else: no scene, no sound, no
// font. The options add the work the menu at rest has to do, each done the cheapest way there
// is, so the menu can be measured against a fair floor as well as a bare one:
//
//   flipwall_floor [--frames N] [--audio] [--ships N] [--breathe]
//     --frames N   show N frames (default 1), then exit 0
//     --audio      play a looping buffer of sound through the game's audio format (48 kHz,
//                  float, mono, 1024-sample periods) on SDL's audio thread
//     --ships N    N ships of the menu's size and speed in its two columns, each with a trail of
//                  five fading quads: all drawn from coverage masks made once at start (ship and
//                  quads at 4 x 4 subpixel phases), never filled as polygons
//     --breathe    three shapes the size of the menu's breathing buttons and play icon, growing
//                  and shrinking by 4 %: filled again every frame (their shape changes)
//   With ships or breathing shapes, only the rectangles that changed are painted and sent.
//
// Cold start: `hyperfine 'build/flipwall_floor'`; at rest: `--frames 1200` is 20 seconds; the
// menu's fair floor is `--frames 1200 --audio --ships 48 --breathe`.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/draw/Raster.h"

namespace {

using engine::Color;
using engine::Mask;
using engine::PixelRect;
using engine::Vec2;

constexpr int kWidth = 450, kHeight = 800;
constexpr double kPi = 3.14159265358979323846;

struct Options {
    long frames = 1;
    bool audio = false;
    int ships = 0;
    bool breathe = false;
};

// False after saying what is wrong.
bool parse(int argc, char** argv, Options& o) {
    auto whole = [&](int& i, long lo, long& out) {
        char* end = nullptr;
        const char* flag = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: needs a number\n", flag);
            return false;
        }
        out = std::strtol(argv[++i], &end, 10);
        if (*end != '\0' || out < lo || out > 100000) {
            std::fprintf(stderr, "%s: not a whole number from %ld to 100000: %s\n", flag, lo, argv[i]);
            return false;
        }
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        long n = 0;
        if (std::strcmp(argv[i], "--frames") == 0) {
            if (!whole(i, 1, o.frames)) return false;
        } else if (std::strcmp(argv[i], "--ships") == 0) {
            if (!whole(i, 0, n)) return false;
            o.ships = static_cast<int>(n);
        } else if (std::strcmp(argv[i], "--audio") == 0) {
            o.audio = true;
        } else if (std::strcmp(argv[i], "--breathe") == 0) {
            o.breathe = true;
        } else {
            std::fprintf(stderr, "%s: unknown flag (--frames N, --audio, --ships N, --breathe)\n", argv[i]);
            return false;
        }
    }
    return true;
}

// --- Sound: one second of a soft chord, made once and played round and round ----------------

struct Loop {
    std::vector<float> samples;
    std::size_t at = 0;
};

void playLoop(void* self, Uint8* stream, int bytes) {
    auto* loop = static_cast<Loop*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    for (std::size_t i = 0, n = static_cast<std::size_t>(bytes) / sizeof(float); i < n; ++i) {
        out[i] = loop->samples[loop->at];
        if (++loop->at == loop->samples.size()) loop->at = 0;
    }
}

SDL_AudioDeviceID openSound(Loop& loop) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &playLoop;
    want.userdata = &loop;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) return 0;
    loop.samples.resize(static_cast<std::size_t>(have.freq));
    for (std::size_t i = 0; i < loop.samples.size(); ++i) {
        const double t = static_cast<double>(i) / have.freq;
        loop.samples[i] = static_cast<float>(0.1 * (std::sin(2 * kPi * 220 * t) + std::sin(2 * kPi * 330 * t)));
    }
    SDL_PauseAudioDevice(device, 0);
    return device;
}

// --- The picture ------------------------------------------------------------------------------

// A coverage mask and where its top left pixel goes relative to the point it is drawn at.
struct Stamp {
    Mask mask;
    int dx = 0, dy = 0;
};

// A shape's masks at 4 x 4 subpixel phases: stamps[4 * py + px] is the shape moved by
// (px / 4, py / 4) of a pixel.
struct Phased {
    std::vector<Stamp> stamps;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the shape's box about its point

    Phased(engine::Raster& maker, const std::vector<Vec2>& outline) {
        x0 = x1 = outline[0].x, y0 = y1 = outline[0].y;
        for (const Vec2& p : outline) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        for (int py = 0; py < 4; ++py) {
            for (int px = 0; px < 4; ++px) {
                std::vector<Vec2> moved;
                for (const Vec2& p : outline) moved.push_back({p.x + 0.25f * px, p.y + 0.25f * py});
                Stamp s;
                maker.coverPolygon(moved.data(), moved.size(), s.mask, s.dx, s.dy);
                stamps.push_back(std::move(s));
            }
        }
    }
    // Drawn with its point at (x, y).
    void draw(engine::Raster& r, float x, float y, Color c) const {
        const float fx = std::floor(x), fy = std::floor(y);
        const int px = std::min(3, static_cast<int>((x - fx) * 4)), py = std::min(3, static_cast<int>((y - fy) * 4));
        const Stamp& s = stamps[static_cast<std::size_t>(4 * py + px)];
        r.drawMask(s.mask, static_cast<int>(fx) + s.dx, static_cast<int>(fy) + s.dy, c);
    }
    PixelRect box(float x, float y) const {
        return {static_cast<int>(std::floor(x + x0)), static_cast<int>(std::floor(y + y0)),
                static_cast<int>(std::ceil(x + x1)) + 1, static_cast<int>(std::ceil(y + y1)) + 1};
    }
};

// The menu's ships: 0.35 of a 1 x 1 picture at 50 pixels a world unit, 3 units a second, one
// every 0.15 s in each column, the up column at the left and the down column at the right; a
// trail 0.12 units wide behind each, fading over 0.25 s in five quads.
constexpr float kShipScale = 17.5f, kShipSpeed = 150, kShipGap = 22.5f, kTrailWidth = 6, kTrailLength = 37.5f;
constexpr Color kShipColor{0.55f, 0.7f, 1.0f, 0.8f}, kTrailColor{0.6f, 0.8f, 1.0f, 0.6f};

// The ship's outline about its point, nose up (dir 1) or down (dir -1) on the screen.
std::vector<Vec2> shipOutline(float dir) {
    const float pts[4][2] = {{0, 0.5f}, {0.35f, -0.4f}, {0, -0.2f}, {-0.35f, -0.4f}};
    std::vector<Vec2> out;
    for (const auto& p : pts) out.push_back({p[0] * kShipScale, -dir * p[1] * kShipScale});
    return out;
}
// Quad k of the trail behind the ship's tail, from 7.5 k to 7.5 (k + 1) pixels behind it,
// narrowing with age.
std::vector<Vec2> trailQuad(int k, float dir) {
    const float step = kTrailLength / 5, tail = 0.4f * kShipScale;
    const float w0 = kTrailWidth * 0.5f * (1 - 0.2f * static_cast<float>(k)), w1 = w0 - kTrailWidth * 0.1f;
    const float ya = dir * (tail + step * static_cast<float>(k)), yb = ya + dir * step;
    return {{-w0, ya}, {w0, ya}, {w1, yb}, {-w1, yb}};
}

struct Picture {
    engine::Pixels px;
    engine::Raster raster{px};
    // The ship nose up, its trail's quads 0..4 below it; the ship nose down, its quads above.
    std::vector<Phased> shapes;
    int ships = 0;
    bool breathe = false;
    std::vector<PixelRect> last, now, dirty;  // each moving thing's box last frame and now

    explicit Picture(const Options& o) : ships(o.ships), breathe(o.breathe) {
        px.resize(kWidth, kHeight);
        engine::Pixels none;
        engine::Raster maker(none);
        for (const float dir : {1.0f, -1.0f}) {
            shapes.emplace_back(maker, shipOutline(dir));
            for (int k = 0; k < 5; ++k) shapes.emplace_back(maker, trailQuad(k, dir));
        }
    }

    // The background, the same every frame: a soft gradient and a panel.
    void background(PixelRect clip) {
        raster.setClip(clip);
        raster.fillVerticalGradient({0, 0, kWidth, kHeight}, {0.12f, 0.14f, 0.26f, 1}, {0.06f, 0.08f, 0.18f, 1});
        raster.fillRect({40, 120, 410, 245}, {0.11f, 0.14f, 0.3f, 1});
    }

    // A shape filled every frame: a rounded rectangle (corners of six points) or a triangle,
    // about (cx, cy), scaled by s.
    void fillBreathing(int which, float s) {
        std::vector<Vec2> pts;
        if (which == 2) {
            pts = {{225 - 24 * s, 385 - 27.5f * s}, {225 + 24 * s, 385}, {225 - 24 * s, 385 + 27.5f * s}};
            raster.fillPolygon(pts.data(), pts.size(), {1, 1, 1, 1});
            return;
        }
        const float cx = 225, cy = which == 0 ? 385.0f : 550.0f, hw = (which == 0 ? 115.0f : 102.5f) * s,
                    hh = (which == 0 ? 52.5f : 25.0f) * s, r = 14 * s;
        const float corners[4][2] = {{hw - r, hh - r}, {-hw + r, hh - r}, {-hw + r, -hh + r}, {hw - r, -hh + r}};
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k <= 5; ++k) {
                const double a = kPi / 2 * (c + k / 5.0);
                pts.push_back({cx + corners[c][0] + r * static_cast<float>(std::cos(a)),
                               cy + corners[c][1] + r * static_cast<float>(std::sin(a))});
            }
        }
        const Color colour = which == 0 ? Color{0.2f, 0.75f, 0.4f, 1} : Color{0.95f, 0.55f, 0.15f, 1};
        raster.fillPolygon(pts.data(), pts.size(), colour);
    }
    float breath(double t) const {
        // 4 % either way, there and back in about half a second, as the menu's buttons do.
        const double phase = std::fmod(t / 0.53, 2.0);
        return static_cast<float>(1 + 0.04 * (phase < 1 ? 2 * phase - 1 : 3 - 2 * phase));
    }
    PixelRect breathingBox(int which) const {
        if (which == 2) return {195, 350, 256, 420};
        return which == 0 ? PixelRect{105, 328, 346, 443} : PixelRect{116, 520, 335, 581};
    }

    // Ship i at time t: its column, direction and point.
    void shipAt(int i, double t, int& up, float& x, float& y) const {
        up = i % 2 == 0 ? 1 : 0;
        const int inColumn = (ships + 1 - up) / 2;
        const double run = kShipGap * inColumn;
        const double along = std::fmod(t * kShipSpeed + (i / 2) * kShipGap, run);
        x = up ? 15.0f : 435.0f;
        y = static_cast<float>(up ? 850 - along : -50 + along);
    }

    // Paints what changed since the last frame (everything the first time) and returns it.
    const std::vector<PixelRect>& paint(double t, bool first) {
        now.clear();
        for (int i = 0; i < ships; ++i) {
            int up;
            float x, y;
            shipAt(i, t, up, x, y);
            PixelRect b = shapes[up ? 0 : 6].box(x, y);
            const float reach = kTrailLength + 0.4f * kShipScale + 1;
            if (up)
                b.y1 = std::max(b.y1, static_cast<int>(y + reach));
            else
                b.y0 = std::min(b.y0, static_cast<int>(y - reach));
            b.x0 = std::min(b.x0, static_cast<int>(x - kTrailWidth)),
            b.x1 = std::max(b.x1, static_cast<int>(x + kTrailWidth));
            now.push_back(b.intersect(px.bounds()));
        }
        if (breathe) {
            for (int k = 0; k < 3; ++k) now.push_back(breathingBox(k));
        }
        dirty.clear();
        if (first || last.size() != now.size()) {
            dirty.push_back(px.bounds());
        } else {
            for (std::size_t k = 0; k < now.size(); ++k) {
                const PixelRect a = last[k], b = now[k];
                PixelRect u{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
                if (a.empty()) u = b;
                if (b.empty()) u = a;
                if (!u.empty()) dirty.push_back(u);
            }
            merge();
        }
        std::swap(last, now);
        for (const PixelRect& d : dirty) paintIn(d, t);
        return dirty;
    }

    // Overlapping rectangles become the one around them.
    void merge() {
        for (bool again = true; again;) {
            again = false;
            for (std::size_t i = 0; i < dirty.size(); ++i) {
                for (std::size_t j = i + 1; j < dirty.size(); ++j) {
                    const PixelRect a = dirty[i], b = dirty[j];
                    if (a.intersect(b).empty()) continue;
                    dirty[i] = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
                    dirty.erase(dirty.begin() + static_cast<std::ptrdiff_t>(j));
                    again = true;
                    break;
                }
            }
        }
    }

    void paintIn(PixelRect clip, double t) {
        background(clip);
        if (breathe) {
            const float s = breath(t);
            for (int k = 0; k < 3; ++k) {
                if (!breathingBox(k).intersect(clip).empty()) fillBreathing(k, s);
            }
        }
        for (int i = 0; i < ships; ++i) {
            if (last[static_cast<std::size_t>(i)].intersect(clip).empty()) continue;
            int up;
            float x, y;
            shipAt(i, t, up, x, y);
            const std::size_t first = up ? 0 : 6;
            for (int k = 0; k < 5; ++k) {
                const Color c{kTrailColor.r, kTrailColor.g, kTrailColor.b,
                              kTrailColor.a * (1 - 0.2f * static_cast<float>(k))};
                shapes[first + 1 + static_cast<std::size_t>(k)].draw(raster, x, y, c);
            }
            shapes[first].draw(raster, x, y, kShipColor);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    Loop loop;
    if (options.audio && openSound(loop) == 0) std::fprintf(stderr, "no sound: %s\n", SDL_GetError());

    Picture picture(options);
    const bool animated = options.ships > 0 || options.breathe;
    std::vector<SDL_Rect> sent;
    // Our pixels into the window's surface, where they changed.
    auto send = [&](const std::vector<PixelRect>& rects) {
        surface = SDL_GetWindowSurface(window);
        if (!surface) return;
        sent.clear();
        SDL_LockSurface(surface);
        for (const PixelRect& r0 : rects) {
            const PixelRect r = r0.intersect({0, 0, std::min(surface->w, kWidth), std::min(surface->h, kHeight)});
            if (r.empty()) continue;
            sent.push_back({r.x0, r.y0, r.width(), r.height()});
            for (int y = r.y0; y < r.y1; ++y)
                std::memcpy(static_cast<std::uint8_t*>(surface->pixels) +
                                static_cast<std::ptrdiff_t>(y) * surface->pitch + static_cast<std::ptrdiff_t>(r.x0) * 4,
                            picture.px.row(y) + r.x0, static_cast<std::size_t>(r.width()) * 4);
        }
        SDL_UnlockSurface(surface);
    };

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const auto start = Clock::now();
    auto next = start;
    bool whole = true;  // the next frame is painted and sent whole (the first, after a resize)
    for (long f = 0; f < options.frames; ++f) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) options.frames = 0;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) whole = true;
        }
        if (animated || whole) {
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            send(picture.paint(t, whole));
            whole = false;
        }
        if (animated) {
            if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size()));
        } else {
            // The whole unchanging frame is shown again, every frame.
            SDL_UpdateWindowSurface(window);
        }
        next += period;
        if (f + 1 < options.frames) std::this_thread::sleep_until(next);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
