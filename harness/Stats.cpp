#include "harness/Stats.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "engine/core/Format.h"
#include "engine/runner/Runner.h"

namespace harness {

namespace {

// Resident memory in KiB: the second number of /proc/self/statm, in pages. 0 where there is
// no /proc.
long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// CSV fields are quoted when they hold a comma, a quote or a line break.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Whether a file can be written at `path`, found without touching anything: parsing flags
// has no effects outside the game, the file is made at the first frame.
bool writablePath(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    if (std::filesystem::exists(path, ec)) return ::access(path.c_str(), W_OK) == 0;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return ::access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) == 0;
}

struct StatsFile {
    std::string path;
    std::int64_t every = 60;
    std::ofstream out;
    bool opened = false;
};

}  // namespace

void addStatsFlags(engine::Runner& runner) {
    auto file = std::make_shared<StatsFile>();
    runner.flags().add({"--stats-csv", "PATH",
                        "every --stats-every frames, write frame, game time, scene, objects, bodies and resident "
                        "memory to the CSV file PATH",
                        [file](std::string_view v) {
                            const std::string path(v);
                            if (path.empty()) throw engine::FlagError{"--stats-csv", "needs a path"};
                            if (!writablePath(path))
                                throw engine::FlagError{"--stats-csv", "cannot write '" + path + "'"};
                            file->path = path;
                        }});
    runner.flags().add(
        {"--stats-every", "N", "frames between two rows of --stats-csv (default 60)",
         [file](std::string_view v) { file->every = engine::parseFlagInt("--stats-every", v, 1, INT64_MAX); }});
    // Frame 0 and every N-th frame after it, each row written out at once: a run that is
    // killed keeps its rows.
    runner.addAfterFrame([file](engine::Engine& e, std::int64_t frame) {
        if (file->path.empty() || frame % file->every != 0) return;
        if (!file->opened) {
            file->opened = true;
            file->out.open(file->path, std::ios::trunc);
            if (!file->out)
                std::cerr << "--stats-csv: cannot write '" << engine::withControlsEscaped(file->path)
                          << "'; no statistics\n";
            file->out << "frame,game_time,scene,objects,bodies,rss_kb\n";
        }
        if (!file->out) return;
        file->out << frame << ',' << e.gameTime() << ',' << csvField(e.sceneName()) << ',' << e.objectCount() << ','
                  << e.physicsWorld().bodyCount() << ',' << residentKb() << std::endl;
    });
}

}  // namespace harness
