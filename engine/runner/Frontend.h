#pragma once
// The front-end contract: what the runner's loop asks of a window, a page or a run without
// either, and the sound as a sink of its own.
//
// Each turn of the loop (Runner::step) the runner calls, in this order: pollInput (the input
// of the turn, pressing through the Session), waitFrame (the real time since the last frame),
// then runs the engine's frame, feeds the sound (AudioSink::sync), asks outputSize() and, when
// the frame is to be drawn, composes it once (Session::compose) and hands the picture to
// present(). A front end never composes, never steps the engine and changes nothing in the game
// but through the Session (presses, the back button) and Engine::setHidden.
//
// The front ends: the desktop's window (app/SdlFrontend) and its offscreen painter for headless
// screenshots and frame times (app/OffscreenFrontend), the browser's page (web/main_web), and
// HeadlessFrontend below where a host has nothing to draw on.
#include <optional>
#include <string>

#include "engine/draw/DrawList.h"

namespace engine {

class Engine;
class Session;

// What a frame is composed for: the output's size in pixels and what it wants around the
// game's area.
struct FrameOutput {
    Vec2 size;
    Surround surround;
};

class Frontend {
public:
    virtual ~Frontend() = default;
    // The input of this turn: presses go to session.press() and pressBack(), whether the player
    // can see the game to session.engine().setHidden(). False once the player closed it.
    virtual bool pollInput(Session& session) = 0;
    // Waits for the next frame and returns the real seconds since the previous one, with any
    // time the loop was suspended (minimised, a hidden tab) left out. Not called when the run
    // has a fixed frame delta of its own (--dt).
    virtual double waitFrame() = 0;
    // What the frame that just ran is drawn for; nothing when nobody will see this frame (a
    // headless run with no picture or timing wanted of it), and then it is not composed.
    virtual std::optional<FrameOutput> outputSize() = 0;
    // Shows the frame's picture, composed for outputSize(); drawing only.
    virtual void present(const DrawList& frame) = 0;
    // Whether the game can end itself here (Platform::canQuit): a page cannot close its tab,
    // so a game that asks to quit there goes on.
    virtual bool canQuit() { return true; }
    // A short buzz (Platform::vibrate); nothing where the front end has no way to make one.
    virtual void vibrate(int /*milliseconds*/) {}
    // Shares a replay's code the way the platform shares (a phone's share sheet, else the
    // clipboard); without a way of its own it is written to stderr as "share: CODE".
    virtual void share(const std::string& code);
    // The game is over and the process ends next: a front end may leave its window to the end
    // of the process, which closes it at no cost, where closing it itself would wait for the
    // window system.
    virtual void leaveToProcessEnd() {}
};

// A run with nothing to draw on: fixed frames of `delta` seconds, no input, no picture.
class HeadlessFrontend : public Frontend {
public:
    explicit HeadlessFrontend(double delta = 1.0 / 60.0) : delta_(delta) {}
    bool pollInput(Session&) override { return true; }
    double waitFrame() override { return delta_; }
    std::optional<FrameOutput> outputSize() override { return std::nullopt; }
    void present(const DrawList&) override {}

private:
    double delta_;
};

// Where the sound of the scene's audio sources goes (the desktop's SDL device, the browser's
// WebAudio): after each frame the runner hands it the engine, whose sources it plays (see
// engine/audio/AudioMixer.h); while the player cannot see the game it is paused.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // After each frame, on the game's thread: what the sources play now.
    virtual void sync(const Engine& engine) = 0;
    // Called as soon as the game is hidden or shown again (Engine::setHidden).
    virtual void pause(bool /*paused*/) {}
};

// No sound at all: a headless run, a machine without an audio device.
class SilentAudio final : public AudioSink {
public:
    void sync(const Engine&) override {}
};

}  // namespace engine
