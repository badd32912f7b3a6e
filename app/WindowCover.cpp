/*
 * Asks X11 for visibility reports once, at construction, then keeps the newest state from the
 * events passed to take(); if any set-up step fails, covered() stays false.
 */
#include "app/WindowCover.h"

#include <SDL_syswm.h>

namespace app {

WindowCover::WindowCover(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(FLIPWALL_X11)
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the version is filled in first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // Adds VisibilityChangeMask to what SDL asked the server for; the reports then come
    // through SDL's queue as window-system events.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return;
    // XSelectInput replaces this client's whole mask, so dropping the old bits would cut off SDL's
    // own events.
    XSelectInput(info.info.x11.display, info.info.x11.window, attributes.your_event_mask | VisibilityChangeMask);
    // SDL leaves this event type off by default.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    watching_ = true;
#else
    (void)window;
#endif
}

bool WindowCover::take(const SDL_Event& e) {
    if (!watching_ || e.type != SDL_SYSWMEVENT) return false;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(FLIPWALL_X11)
    const SDL_SysWMmsg* msg = e.syswm.msg;
    if (!msg || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != VisibilityNotify) return false;
    // A partly obscured window counts as seen, and such a report clears an earlier full cover.
    covered_ = msg->msg.x11.event.xvisibility.state == VisibilityFullyObscured;
    return true;
#else
    return false;
#endif
}

}  // namespace app
