#include "web/WebHost.h"

#include <emscripten.h>

#include <cstdio>

#include "engine/runner/Locale.h"
#include "web/EmbeddedScenes.h"

namespace web {

namespace {

// A line on the console as a warning.
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_console_warn, (const char* text, int length), {
    console.warn(UTF8ToString(text, length));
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

// Browsers without a vibration motor (or without the call) do nothing. Before the player has
// touched the page the browser refuses (and says so on the console), so it is not asked.
// The body is JavaScript: the C++ formatter keeps out.
// clang-format off
EM_JS(void, js_vibrate, (int milliseconds), {
    const touched = !navigator.userActivation || navigator.userActivation.hasBeenActive;
    if (typeof navigator.vibrate === "function" && touched) navigator.vibrate(milliseconds);
});
// clang-format on

}  // namespace

void vibrate(int milliseconds) { js_vibrate(milliseconds); }

std::unique_ptr<engine::SceneLibrary> WebHost::loadScenes(const std::string& dir, const engine::Registry& registry,
                                                          std::vector<engine::Problem>& problems) {
    return libraryFromFiles(embeddedFiles(), dir, registry, problems, checkedDataHash());
}

std::optional<std::string> WebHost::readFile(const std::string& path) {
    const DataFile* file = findFile(embeddedFiles(), path);
    if (!file) return std::nullopt;
    return std::string(file->text);
}

void WebHost::openLink(std::string_view url) {
    const std::string u(url);
    js_open_link(u.c_str());
}

std::string WebHost::systemLanguage() { return engine::languageOfLocale(browserLocale()); }

std::string WebHost::defaultStorePath(std::string_view appName, std::string& /*why*/) {
    return std::string(appName) + ".store";
}

engine::DateTime WebHost::localNow() {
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

void consoleWarn(std::string_view line) { js_console_warn(line.data(), static_cast<int>(line.size())); }

}  // namespace web
