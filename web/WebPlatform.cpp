#include "web/WebPlatform.h"

#include <emscripten.h>

#include <cstdio>

#include "engine/runner/Locale.h"

namespace web {

namespace {

// The game's debug log goes to the console's verbose level: some behaviours log every frame.
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_console_log, (const char* text, int length, int warn), {
    const line = UTF8ToString(text, length);
    if (warn) console.warn(line); else console.debug(line);
});
// clang-format on

// A new tab, with no way back to this page from the opened one.
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_open_link, (const char* url), {
    const target = UTF8ToString(url);
    const opened = window.open(target, "_blank", "noopener,noreferrer");
    if (opened) opened.opener = null;
});
// clang-format on

// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(int, js_locale, (char* out, int capacity), {
    const locale = navigator.language || (navigator.languages && navigator.languages[0]) || "";
    return stringToUTF8(locale, out, capacity);
});
// clang-format on

// Year, month, day, hour, minute, second of the local clock.
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_local_time, (int* out), {
    const d = new Date();
    const v = [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()];
    for (let i = 0; i < 6; ++i) HEAP32[(out >> 2) + i] = v[i];
});
// clang-format on

// Browsers without a vibration motor (or without the call) do nothing; one that refuses
// (no user gesture yet) returns false, which is no error.
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_vibrate, (int milliseconds), {
    if (typeof navigator.vibrate === "function") navigator.vibrate(milliseconds);
});
// clang-format on

}  // namespace

void WebPlatform::vibrate(int milliseconds) { js_vibrate(milliseconds); }

void WebPlatform::log(std::string_view line) { js_console_log(line.data(), static_cast<int>(line.size()), 0); }

void WebPlatform::openLink(std::string_view url) {
    const std::string u(url);
    js_open_link(u.c_str());
}

std::string WebPlatform::systemLanguage() { return engine::languageOfLocale(browserLocale()); }

engine::DateTime WebPlatform::localNow() {
    int v[6] = {};
    js_local_time(v);
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::string browserLocale() {
    char buf[64] = {};
    js_locale(buf, sizeof buf);
    return buf;
}

std::string localStamp() {
    int v[6] = {};
    js_local_time(v);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", v[0], v[1], v[2], v[3], v[4], v[5]);
    return buf;
}

void consoleWarn(std::string_view line) { js_console_log(line.data(), static_cast<int>(line.size()), 1); }

}  // namespace web
