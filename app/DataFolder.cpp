/*
 * Looks for the scene data in two places near the binary and takes the first that holds the scene
 * build file, falling back to the installed layout.
 */
#include "app/DataFolder.h"

#include <system_error>

namespace app {

namespace fs = std::filesystem;

DataFolder findDataFolder(const fs::path& binary) {
    const fs::path dir = binary.parent_path();
    // The installed layout, from the install folders of the build (relative to the binary).
    const fs::path installed = (dir / FLIPWALL_DATA_FROM_BINARY).lexically_normal();
    const fs::path candidates[] = {installed, dir / "data"};
    fs::path found = installed;
    for (const fs::path& c : candidates) {
        // With an error code, a missing or unreadable folder counts as no match instead of
        // throwing, so the next candidate is tried.
        std::error_code ec;
        if (fs::is_regular_file(c / "scenes" / "build.json", ec)) {
            found = c;
            break;
        }
    }
    return {(found / "scenes").string(), (found / "config" / "flipwall.json").string()};
}

fs::path runningBinary(const char* fallback) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return fs::absolute(fallback, ec);
    return self;
}

}  // namespace app
