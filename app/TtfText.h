#pragma once
// The game's font for the software painter: DejaVu Sans Bold through SDL_ttf (FreeType), each
// line rendered once as coverage and kept while it is in use.
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/draw/FramePainter.h"

namespace app {

class TtfText : public engine::TextMasks {
public:
    // Null with `error` set when no DejaVu Sans font can be opened.
    static std::unique_ptr<TtfText> open(std::string& error);
    ~TtfText() override;
    TtfText(const TtfText&) = delete;
    TtfText& operator=(const TtfText&) = delete;

    const engine::Mask* line(std::string_view text, int px) override;
    void frameDone() override;

private:
    TtfText() = default;
    struct Line {
        engine::Mask mask;
        std::int64_t lastUsed = 0;
    };
    TTF_Font* font_ = nullptr;
    int fontPx_ = 0;
    std::int64_t frame_ = 0;
    std::unordered_map<std::string, Line> lines_;
    std::string key_;  // scratch
};

}  // namespace app
