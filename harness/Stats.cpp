#include "harness/Stats.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/Format.h"
#include "engine/runner/Runner.h"

namespace harness {

namespace {

// Resident memory in KiB: the second number of /proc/self/statm, in pages. 0 where there is
// no /proc.
long residentKb() {
    std::FILE* statm = std::fopen("/proc/self/statm", "rb");
    if (!statm) return 0;
    char text[128];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, statm);
    std::fclose(statm);
    const char* end = text + n;
    const char* at = text;
    long size = 0, resident = 0;
    auto number = [&](long& out) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n')) ++at;
        const auto r = std::from_chars(at, end, out);
        at = r.ptr;
        return r.ec == std::errc();
    };
    if (!number(size) || !number(resident)) return 0;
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
// has no effects outside the game, the file is made at the first frame. (POSIX calls, not
// std::filesystem: the browser build, which has no files, carries none of it.)
bool writablePath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::access(parent.c_str(), W_OK | X_OK) == 0;
}

struct StatsFile {
    std::string path;
    std::int64_t every = 60;
    std::unique_ptr<engine::FileSink> out;
    bool opened = false;
};

}  // namespace

void addStatsFlags(engine::Runner& runner) {
    // The frame hook owns the file's state; the flags, which the same runner holds, point at it.
    auto file = std::make_shared<StatsFile>();
    StatsFile* const wanted = file.get();
    runner.flags().add({"--stats-csv", "PATH",
                        "every --stats-every frames, write frame, game time, scene, objects, bodies and resident "
                        "memory to the CSV file PATH",
                        [wanted](std::string_view v) {
                            const std::string path(v);
                            if (path.empty()) throw engine::FlagError{"--stats-csv", "needs a path"};
                            if (!writablePath(path))
                                throw engine::FlagError{"--stats-csv", "cannot write '" + path + "'"};
                            wanted->path = path;
                        }});
    runner.flags().add(
        {"--stats-every", "N", "frames between two rows of --stats-csv (default 60)",
         [wanted](std::string_view v) { wanted->every = engine::parseFlagInt("--stats-every", v, 1, INT64_MAX); }});
    // Frame 0 and every N-th frame after it, each row written out at once: a run that is
    // killed keeps its rows.
    runner.addAfterFrame([file](engine::Engine& e, std::int64_t frame) {
        if (file->path.empty() || frame % file->every != 0) return;
        if (!file->opened) {
            file->opened = true;
            file->out = std::make_unique<engine::FileSink>(file->path);
            if (!file->out->good())
                engine::standardError() << "--stats-csv: cannot write '" << engine::withControlsEscaped(file->path)
                                        << "'; no statistics\n";
            *file->out << "frame,game_time,scene,objects,bodies,rss_kb\n";
        }
        if (!file->out->good()) return;
        *file->out << frame << ',' << e.gameTime() << ',' << csvField(e.sceneName()) << ',' << e.liveObjects() << ','
                   << e.physicsWorld().bodyCount() << ',' << residentKb() << "\n";
        file->out->flush();
    });
}

}  // namespace harness
