// Fuzz target: any bytes as the game's command line. The bytes are split at NUL (the one byte
// no argument can hold) and parsed by a runner with the game's whole flag set; nothing runs.
// A bad command line must end in one FlagError that names a flag in one line (what the runner
// prints before it exits 2); any other exception would end the game with a crash instead.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/runner/NativeHost.h"
#include "engine/runner/Runner.h"
#include "game/Game.h"
#include "harness/Drivers.h"

namespace {

std::vector<std::string> splitArguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size == 0) return args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(std::move(current));
    return args;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The desktop program's whole flag set: the game's, the drivers' and the runner's own.
    static const engine::GameDefinition game = [] {
        engine::GameDefinition g = game::definition(std::string(FLIPWALL_SOURCE_DIR) + "/scenes",
                                                    std::string(FLIPWALL_SOURCE_DIR) + "/config/flipwall.json");
        harness::addDrivers(g);
        return g;
    }();
    static engine::NativeHost host;
    engine::Runner runner(game, host);
    try {
        runner.flags().parse(splitArguments(data, size));
    } catch (const engine::FlagError& e) {
        const std::string line = e.flag + ": " + e.message;
        if (e.flag.empty()) fail("a flag error names no flag: " + line);
        if (line.find_first_of("\r\n") != std::string::npos) fail("a flag error takes more than one line: " + line);
    }
    return 0;
}
