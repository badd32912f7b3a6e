#pragma once
// The menu's three outside links (store page, developer page, social page) come from the
// configuration file. Only an absolute https link is handed to the platform, as one
// argument; anything else is refused with one line on `diag`, so a broken or hostile
// configuration can never make the opener run something else.
#include <string_view>

#include "engine/core/Sink.h"

namespace engine {
class Engine;
}

namespace menu {

// "https://" followed by a host, with no blank or control character anywhere.
bool isOpenableLink(std::string_view url);

// Opens `url` (the configuration value called `what`, for the message) or refuses it.
void openOutsideLink(engine::Engine& engine, std::string_view what, std::string_view url, engine::Sink& diag);

}  // namespace menu
