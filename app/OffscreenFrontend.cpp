/*
 * Paints a frame in memory when a screenshot or timings are wanted: outputSize readies the painter
 * and starts the clock, and present relies on both, so it may only follow an outputSize that
 * returned a size.
 */
#include "app/OffscreenFrontend.h"

#include <iostream>

#include "app/Png.h"
#include "engine/core/Format.h"

namespace app {

bool OffscreenFrontend::painterReady() {
    if (painter_) return true;
    // A failed font is remembered, so the error is printed once and not at every frame.
    if (painterFailed_) return false;
    std::string error;
    text_ = TtfText::open(error);
    if (!text_) {
        painterFailed_ = true;
        std::cerr << "--screenshot: cannot draw offscreen: " << error << "\n";
        return false;
    }
    painter_ = std::make_unique<engine::FramePainter>(*text_);
    return true;
}

std::optional<engine::FrameOutput> OffscreenFrontend::outputSize() {
    if (record_.capturesDue.empty() && !record_.timesWanted) return std::nullopt;
    if (!painterReady()) {
        record_.capturesDue.clear();
        return std::nullopt;
    }
    // Taken after painterReady, so opening the font does not count as drawing time.
    drawStart_ = FrameRecord::Clock::now();
    return engine::FrameOutput{screen_, {}};
}

void OffscreenFrontend::present(const engine::DrawList& frame) {
    // Every pixel painted again: the timings show a whole frame's drawing, not only its changes.
    painter_->forget();
    painter_->paint(frame, static_cast<int>(screen_.x), static_cast<int>(screen_.y));
    for (const std::string& path : record_.capturesDue) {
        std::string error;
        if (!writePng(path, painter_->pixels(), error))
            std::cerr << "--screenshot " << engine::withControlsEscaped(path) << ": " << error << "\n";
    }
    // Failed writes are dropped too, so no later frame retries them.
    record_.capturesDue.clear();
    record_.presented(drawStart_, true);
}

}  // namespace app
