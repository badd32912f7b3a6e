/*
 * Turns a line of text at a pixel size into an 8-bit coverage mask and caches it by text and size.
 * open() loads the font that line() draws with. line() stamps each mask it returns with the
 * current frame, and frameDone() advances that count and drops the stale ones. One font handle
 * serves all sizes, so it is resized when a new line needs another.
 */
#include "app/TtfText.h"

#include <cstring>

namespace app {

namespace {

// Bold reads best on the small, busy phone screen; the regular face is the fallback.
const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// Lines not drawn for this many frames are let go.
constexpr std::int64_t kKeepFrames = 30;

}  // namespace

std::unique_ptr<TtfText> TtfText::open(std::string& error) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("font engine: ") + TTF_GetError();
        return nullptr;
    }
    std::unique_ptr<TtfText> t(new TtfText());
    for (const char* path : kFonts) {
        t->font_ = TTF_OpenFont(path, 32);
        if (t->font_) break;
    }
    if (!t->font_) {
        error = std::string("cannot open the DejaVu Sans font (package fonts-dejavu-core): ") + TTF_GetError();
        return nullptr;
    }
    t->fontPx_ = 32;
    TTF_SetFontHinting(t->font_, TTF_HINTING_LIGHT);
    return t;
}

TtfText::~TtfText() {
    if (font_) TTF_CloseFont(font_);
}

const engine::Mask* TtfText::line(std::string_view text, int px) {
    key_.assign(text);
    // The separator keeps text and size apart: "1" at 23 and "12" at 3 would otherwise both give
    // "123".
    key_ += '\x1f';
    key_ += std::to_string(px);
    auto it = lines_.find(key_);
    if (it != lines_.end()) {
        it->second.lastUsed = frame_;
        return &it->second.mask;
    }
    if (fontPx_ != px) {
        // On failure fontPx_ keeps its old value, so the next new line at this size tries again.
        if (TTF_SetFontSize(font_, px) != 0) return nullptr;
        fontPx_ = px;
    }
    // White on nothing: the alpha channel is the coverage.
    const std::string s(text);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font_, s.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return nullptr;
    // In this format alpha is the top byte of each 32-bit pixel, which the shift by 24 below
    // relies on.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return nullptr;
    Line line;
    line.lastUsed = frame_;
    line.mask.width = surface->w;
    line.mask.height = surface->h;
    line.mask.data.resize(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h));
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
        // Surface rows are pitch bytes apart and may end in padding; mask rows are packed at the
        // width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
        std::uint8_t* out = line.mask.data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->w);
        for (int x = 0; x < surface->w; ++x) out[x] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    // Map entries stay in place when others are added, so the pointer holds until frameDone()
    // erases the line.
    return &lines_.emplace(key_, std::move(line)).first->second.mask;
}

void TtfText::frameDone() {
    ++frame_;
    // The sweep runs every 30th frame, so a line goes 31 to 60 frames after its last use: one last
    // drawn at frame 0 survives the sweep at 30 (30 is not over 30) and goes at 60.
    if (frame_ % kKeepFrames != 0) return;
    for (auto it = lines_.begin(); it != lines_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames)
            it = lines_.erase(it);
        else
            ++it;
    }
}

}  // namespace app
