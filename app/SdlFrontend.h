#pragma once
// The desktop front end: a portrait window (resizable, letterboxed, sharp on HiDPI screens),
// mouse, touch and keys as presses, the frame limiter, sleeping while minimised, the drawing,
// and a game controller's rumble for a buzz. While the window is minimised or another window
// has the focus the game is told it is hidden (a run pauses, and the runner pauses the sound).
// Not seen, not drawn: minimised, the loop sleeps; without the focus, the frames come at
// FrameRecord::fpsWithoutFocus (30 a second, --unfocused-fps); while the window system says
// other windows cover it all (X11), nothing is drawn until it shows again.
//
// Drawing: the frame the runner composed for the window's pixel size (outputSize) is painted by
// our software painter (engine/draw/FramePainter), and only the tiles that changed are sent:
// straight into the window's surface at ordinary pixel density, through a streaming texture of
// an SDL renderer (accelerated where there is one) on HiDPI screens or when SDL_RENDER_DRIVER
// asks for one. Screenshots and frame times go through the desktop's FrameRecord.
//
// Input: the primary pointer only, one press per tap: a left mouse click (the mouse events SDL
// makes from touches are ignored) or the first finger down, each a Session::press at that
// point of the game. Space taps where the mouse is. Escape (and the Android-style back key) is
// the system back button, Session::pressBack: the game's overlays and back buttons decide.
#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/FrameRecord.h"
#include "app/SdlRumble.h"
#include "app/TtfText.h"
#include "app/WindowCover.h"
#include "engine/draw/DrawList.h"
#include "engine/draw/FramePainter.h"
#include "engine/runner/Frontend.h"
#include "engine/runner/Session.h"

namespace app {

class SdlFrontend : public engine::Frontend {
public:
    using Clock = std::chrono::steady_clock;

    // A window for the game's screen and title; `record` outlives it.
    static std::unique_ptr<SdlFrontend> create(const engine::GameDefinition& game, FrameRecord& record,
                                               std::string& error);
    ~SdlFrontend() override;

    bool pollInput(engine::Session& session) override;
    double waitFrame() override;
    std::optional<engine::FrameOutput> outputSize() override;
    void present(const engine::DrawList& frame) override;
    void vibrate(int milliseconds) override { rumble_.buzz(milliseconds); }
    // The desktop shares a replay by copying its code to the clipboard.
    void share(const std::string& code) override;
    void leaveToProcessEnd() override { leftToProcessEnd_ = true; }
    void resize(int w, int h) { SDL_SetWindowSize(window_, w, h); }
    Uint32 windowId() const { return SDL_GetWindowID(window_); }
    // The window's size in window points (what mouse events are measured in).
    engine::Vec2 windowSize() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    // How frames reach the screen ("the window surface", "the opengl renderer", ...).
    const std::string& rendererName() const { return rendererName_; }

private:
    SdlFrontend(engine::Vec2 screen, FrameRecord& record) : screen_(screen), record_(record) {}
    void pressAtWindowPoint(engine::Session& session, float wx, float wy);
    void sleepWhileHidden();
    void noteFocus(const SDL_Event& e);
    // Tells the game whether the player can see it (minimised, or the focus elsewhere).
    void showHidden(engine::Session& session, bool hidden);
    bool openRenderer();
    SDL_Surface* windowSurface();
    void pixelSize(int& w, int& h);
    void upload(const std::vector<engine::PixelRect>& rects);
    void capture(const std::string& path);
    engine::Letterbox windowLetterbox() const;

    engine::Vec2 screen_;  // the game's, in the engine's screen pixels
    FrameRecord& record_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;  // null: drawing into the window's surface
    SDL_Texture* texture_ = nullptr;
    std::vector<SDL_Rect> sent_;  // the surface's rectangles written this frame
    std::unique_ptr<TtfText> text_;
    std::unique_ptr<engine::FramePainter> painter_;
    std::unique_ptr<WindowCover> cover_;
    SdlRumble rumble_;
    std::set<SDL_FingerID> fingers_;
    int outputWidth_ = 0, outputHeight_ = 0;  // what outputSize() said last
    Clock::time_point drawStart_;

    std::string rendererName_;
    bool vsync_ = false;
    bool dirty_ = true;  // the window must be drawn again whole even if the scene did not change
    // Nothing to draw into (a window grown past what the system can give it): told once, when
    // it starts, not every frame while it lasts.
    bool noTarget_ = false;
    double period_ = 1.0 / 60.0;
    Clock::time_point last_;
    bool started_ = false;
    double suspended_ = 0;
    bool focusLost_ = false;  // another window has the focus
    bool hidden_ = false;     // as last told to the game
    bool leftToProcessEnd_ = false;
};

}  // namespace app
