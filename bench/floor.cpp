// The floor: the least a desktop game can cost. A 450 x 800 window that shows one unchanging
// frame at 60 frames a second, through the same path the game's window takes at ordinary
// pixel density (the window's own surface, no GPU context). Nothing else: no scene, no
// sound, no font. The performance figures of the README are ratios against this program,
// measured side by side in the same run.
//
//   flipwall_floor [--frames N]   show N frames (default 1), then exit 0
//
// Cold start: `hyperfine 'build/flipwall_floor'`; at rest: `--frames 1200` is 20 seconds.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    long frames = 1;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || frames < 1) {
                std::fprintf(stderr, "--frames: not a positive whole number: %s\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "%s: unknown flag (only --frames N)\n", argv[i]);
            return 2;
        }
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 450, 800, SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    // One picture, painted once (again only when a resize gives the window a new surface).
    const SDL_Rect band{50, 300, 350, 200};
    auto paint = [&] {
        surface = SDL_GetWindowSurface(window);
        if (!surface) return;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 20, 24, 40));
        SDL_FillRect(surface, &band, SDL_MapRGB(surface->format, 60, 90, 150));
    };
    paint();

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    auto next = Clock::now();
    for (long f = 0; f < frames; ++f) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) frames = 0;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) paint();
        }
        // The whole unchanging frame is shown again, every frame.
        SDL_UpdateWindowSurface(window);
        next += period;
        if (f + 1 < frames) std::this_thread::sleep_until(next);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
