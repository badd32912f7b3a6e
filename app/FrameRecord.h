#pragma once
// What the desktop wants of the frames its front end presents, and what it keeps of them: the
// screenshots due with the next present (--screenshot) and the frame times (--frame-times).
// app/Desktop fills it in; the window (app/SdlFrontend) and the offscreen painter
// (app/OffscreenFrontend) both write their screenshots and their times through it, so both
// paths measure and capture the same way.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct FrameRecord {
    using Clock = std::chrono::steady_clock;

    // Set by the desktop.
    bool timesWanted = false;              // --frame-times
    double fpsWithoutFocus = 30;           // --unfocused-fps: the window's rate while another has the focus
    std::vector<std::string> capturesDue;  // PNG files the next present writes, then forgets
    bool menuDue = false;                  // the next present shows the first menu frame

    // Kept.
    Clock::time_point started = Clock::now();  // the process's start, near enough
    Clock::time_point frameStart;              // the frame's own work began (after any wait)
    std::vector<double> frameSeconds, drawSeconds;
    std::int64_t drawnFrames = 0;
    std::int64_t coveredFrames = 0;  // not drawn: the window system said no one could see them
    double firstMenuFrame = -1;      // seconds after the start, -1: none yet

    void frameStarted() { frameStart = Clock::now(); }
    // A present has ended: `drawStart` is when the front end was asked for its output (the
    // composition and the drawing follow), `drawn` whether it changed what the screen shows.
    void presented(Clock::time_point drawStart, bool drawn) {
        const Clock::time_point now = Clock::now();
        if (menuDue) firstMenuFrame = seconds(now - started);
        menuDue = false;
        if (!timesWanted) return;
        drawSeconds.push_back(seconds(now - drawStart));
        frameSeconds.push_back(seconds(now - frameStart));
        drawnFrames += drawn;
    }
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
};

}  // namespace app
