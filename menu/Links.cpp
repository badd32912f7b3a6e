/*
 * The url passes plain string tests before the engine is asked to open it; a refusal is reported
 * and changes nothing else.
 */
#include "menu/Links.h"

#include "engine/core/Engine.h"
#include "engine/core/Format.h"

namespace menu {

bool isOpenableLink(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.substr(0, scheme.size()) != scheme) return false;
    // Unsigned, so that bytes from 0x80 up do not turn negative and count as control characters.
    for (unsigned char ch : url) {
        if (ch <= 0x20 || ch == 0x7f) return false;
    }
    const std::string_view rest = url.substr(scheme.size());
    const auto hostEnd = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, hostEnd);
    return !host.empty() && host.front() != '-' && host.front() != '.';
}

void openOutsideLink(engine::Engine& engine, std::string_view what, std::string_view url, engine::Sink& diag) {
    if (url.empty()) {
        diag << "menu: the " << what << " link is not configured; nothing opened\n";
        return;
    }
    if (!isOpenableLink(url)) {
        diag << "menu: refusing the " << what << " link '" << engine::withControlsEscaped(url)
             << "': only absolute https links are opened\n";
        return;
    }
    engine.openLink(url);
}

}  // namespace menu
