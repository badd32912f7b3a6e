#pragma once
// The scene data as the browser build carries it: the texts of every JSON file under scenes/
// and config/, compiled into the module (web/EmbedData.cmake writes them into a generated
// source at build time), since the page has no file system. This puts them together into the
// same library that SceneLibrary::load makes from the folder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/SceneData.h"

namespace web {

struct DataFile {
    std::string_view path;  // from the source root: "scenes/menu.json", "scenes/templates/Coin.json"
    std::string_view text;
};

// Every data file of this build (the generated source).
const std::vector<DataFile>& embeddedFiles();

// The text of one file, or null.
const DataFile* findFile(const std::vector<DataFile>& files, std::string_view path);

// The hash of the data compiled into this build as the desktop's loader worked it out while
// checking that data, as the page was built (web/build), or null when the build did not check
// it (the generated source).
const std::uint64_t* checkedDataHash();

// The library of the scene folder `dir` ("scenes") among `files`: its build list, scenes,
// templates, and its pictures and clips merged from the main file and the per-area files.
// Problems are appended, as the folder loader reports them. With `checkedHash` (the files were
// checked as the build was made, see checkedDataHash) each scene and template is parsed when it
// is first built and nothing is built only to be checked (SceneLibrary::fromCheckedData).
std::unique_ptr<engine::SceneLibrary> libraryFromFiles(const std::vector<DataFile>& files, std::string_view dir,
                                                       const engine::Registry& registry,
                                                       std::vector<engine::Problem>& problems,
                                                       const std::uint64_t* checkedHash = nullptr);

}  // namespace web
