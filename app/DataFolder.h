#pragma once
// Where the desktop game finds its data (the scene files with their pictures and clips, and the
// configuration): beside its own binary, so that an installed game needs no source tree and a
// moved install still finds its own data. Two layouts:
//   PREFIX/games/flipwall  and  PREFIX/share/games/flipwall/   what `cmake --install` and the
//                                                              Debian package lay out
//   DIR/flipwall           and  DIR/data/                      the build folder (links to the
//                                                              source's scenes/ and config/)
// Each holds scenes/ and config/flipwall.json. The flags --scenes and --config override both.
#include <filesystem>
#include <string>

namespace app {

struct DataFolder {
    std::string scenes;  // the scene data folder
    std::string config;  // the configuration file
};

// The data of the program at `binary`: the first layout that holds scene data, else the
// installed one (whose missing files the scene loading then names).
DataFolder findDataFolder(const std::filesystem::path& binary);

// The running program's own file (/proc/self/exe); `fallback` when the system does not say.
std::filesystem::path runningBinary(const char* fallback);

}  // namespace app
