// Fuzz target: any bytes as the store file, opened by the game's openStore() and used for a
// few reads and writes. The bytes may also carry the file's -wal, -shm and -journal files, as a
// crash leaves them: each begins after its mark (kSideFiles), the store file itself comes first.
//
// What must hold for any bytes:
// - openStore() returns a store that reads back what is written to it;
// - a file moved aside is at its new name byte for byte, with every side file given, and one
//   left in place is left as it was (in both, the -shm index of the -wal may have been brought
//   up to date);
// - a store file that can be written is written: the game never plays on a copy of it;
// - a file the store says nothing about (it opened as it was) is still a sound store once
//   closed: it opens again without a word and holds everything it held and was given.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/Store.h"
#include "game/Game.h"

namespace {

namespace fs = std::filesystem;

// A side file is there when its mark is, even when empty.
struct SideFile {
    const char* suffix;
    std::string_view mark;
};
constexpr SideFile kSideFiles[] = {
    {"-wal", "\nFLIPWALL-WAL\n"}, {"-shm", "\nFLIPWALL-SHM\n"}, {"-journal", "\nFLIPWALL-JOURNAL\n"}};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Suffix ("" for the store file itself) -> bytes.
std::vector<std::pair<std::string, std::string>> splitFiles(std::string_view bytes) {
    std::vector<std::pair<std::string, std::string>> files{{"", ""}};
    std::size_t pos = 0;
    for (;;) {
        std::size_t next = std::string_view::npos;
        const SideFile* which = nullptr;
        for (const SideFile& s : kSideFiles) {
            const auto at = bytes.find(s.mark, pos);
            if (at < next) {
                next = at;
                which = &s;
            }
        }
        files.back().second = std::string(bytes.substr(pos, next == std::string_view::npos ? next : next - pos));
        if (!which) break;
        pos = next + which->mark.size();
        for (auto it = files.begin() + 1; it != files.end(); ++it) {
            if (it->first == which->suffix) {
                files.erase(it);  // given again: the later one counts
                break;
            }
        }
        files.emplace_back(which->suffix, "");
    }
    return files;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One folder per process, emptied before every input and removed at exit; in memory where
// there is a tmpfs, as the store's fsyncs would otherwise take most of the time.
struct WorkDir {
    fs::path path;
    WorkDir() {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("flipwall-fuzz-store-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~WorkDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& workDir() {
    static const WorkDir dir;
    return dir.path;
}

// Writes, reads back and lists: what the game does with its store.
void use(engine::Store& store, const std::string& where) {
    store.setInt("gold", 1234);
    store.setText("Gift", "12/23/2026");
    store.setInt("Gift", 5);  // the other type replaces the text
    if (store.getInt("gold") != 1234 || store.getInt("Gift") != 5 || !store.getText("Gift").empty())
        fail(where + ": the store does not read back what was written");
    bool seen = false;
    for (const auto& [key, value] : store.entries()) seen = seen || key == "gold";
    if (!seen) fail(where + ": a written key is missing from the entries");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = workDir();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path(), ec);
    const std::string path = (dir / "store.sqlite").string();
    const auto files = splitFiles(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [suffix, bytes] : files) std::ofstream(path + suffix, std::ios::binary) << bytes;

    engine::StringSink diag;
    std::vector<std::pair<std::string, engine::Store::Value>> before;
    {
        auto store = engine::openStore(path, game::storeOwner(), diag);
        if (!store) fail("openStore gave no store");
        before = store->entries();
        use(*store, "first open");
    }
    const std::string said = diag.str();
    // The folder is ours and writable: "cannot be written" can only come from the file's bytes,
    // and a store that keeps nothing would lose every session's progress from now on.
    if (said.find("cannot be written") != std::string::npos) fail("a writable store plays on a copy: " + said);

    if (const auto at = said.find("; moved it"); at != std::string::npos) {
        const auto to = said.find(" to ", at);
        const auto end = said.find_first_of(" ,\n", to + 4);
        const std::string dest = said.substr(to + 4, end - (to + 4));
        for (const auto& [suffix, bytes] : files) {
            const std::string moved = dest + suffix;
            if (!fs::exists(moved)) fail("moved aside without its " + suffix + " file: " + said);
            // A look at the file may bring its -shm up to date: that index of the -wal holds
            // nothing of its own.
            if (suffix == "-shm") continue;
            if (readAll(moved) != bytes) fail("moved aside but changed: " + moved + "\n" + said);
        }
    } else if (!said.empty()) {
        // Refused but left where it is: left as it was (the -shm index aside, as above).
        for (const auto& [suffix, bytes] : files) {
            if (suffix == "-shm") continue;
            if (!fs::exists(path + suffix) || readAll(path + suffix) != bytes)
                fail("a store file left in place was changed: " + path + suffix + "\n" + said);
        }
    }
    if (said.empty()) {
        // It opened as it was: it is ours now and must open again as it is, all of it kept.
        engine::StringSink again;
        auto store = engine::openStore(path, game::storeOwner(), again);
        if (!again.str().empty()) fail("a store the game wrote is refused when opened again: " + again.str());
        use(*store, "second open");
        const auto after = store->entries();
        for (const auto& [key, value] : before) {
            if (key == "gold" || key == "Gift") continue;
            bool kept = false;
            for (const auto& [k, v] : after) kept = kept || (k == key && v == value);
            if (!kept) fail("the entry '" + key + "' was lost between two opens");
        }
    }
    return 0;
}
