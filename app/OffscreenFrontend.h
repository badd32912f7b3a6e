#pragma once
// The desktop's front end without a window (--headless, or no window to be had): the headless
// run's fixed frames and no input, and the window's own painter offscreen for what the flags
// ask of a frame: a screenshot (--screenshot) or the frame times (--frame-times, every frame
// painted whole, so that the figures include a full frame's drawing). A frame nobody asked
// for is neither composed nor painted.
#include <memory>
#include <optional>

#include "app/FrameRecord.h"
#include "app/TtfText.h"
#include "engine/draw/FramePainter.h"
#include "engine/runner/Frontend.h"

namespace app {

class OffscreenFrontend final : public engine::HeadlessFrontend {
public:
    // Frames of the game's `screen` size; `record` outlives this.
    OffscreenFrontend(engine::Vec2 screen, FrameRecord& record) : screen_(screen), record_(record) {}

    std::optional<engine::FrameOutput> outputSize() override;
    void present(const engine::DrawList& frame) override;

private:
    // The font and the painter, made when a frame first wants them; false when they cannot be.
    bool painterReady();

    engine::Vec2 screen_;
    FrameRecord& record_;
    std::unique_ptr<TtfText> text_;
    std::unique_ptr<engine::FramePainter> painter_;
    bool painterFailed_ = false;
    FrameRecord::Clock::time_point drawStart_;
};

}  // namespace app
