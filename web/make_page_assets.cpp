// Writes the game's icons, painted from the scene data when the game is built (a native
// program, because the browser build cannot write files). For the page (web/build runs it),
// its home-screen files in OUT_DIR:
//   icon-192.png, icon-512.png          the icon, for the manifest
//   icon-maskable-512.png               the icon for launchers that crop it to their shape
//   apple-touch-icon.png                180 × 180, for the home screen of iOS (which rounds it)
//   manifest.webmanifest                the web app manifest naming them
// and gives the page in OUT_DIR (index.html, copied there first) the manifest's theme colour,
// so that the browser's bars take one colour whether the game was installed or opened.
// With --desktop, the desktop's icon theme files for the installed game (the CMake build runs
// it): OUT_DIR/hicolor/SIZExSIZE/apps/NAME.png at 48, 64, 128, 256 and 512 pixels. With
// --data-hash, the hash of the scene data (hexadecimal, as SceneLibrary::dataHash gives it)
// once the desktop's loader found no problem in it: the page compiles that data in and trusts
// it as checked (web/build).
//
//   flipwall_page_assets SCENES_DIR OUT_DIR
//   flipwall_page_assets --desktop NAME SCENES_DIR OUT_DIR
//   flipwall_page_assets --data-hash SCENES_DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Png.h"
#include "engine/data/SceneData.h"
#include "engine/runner/NativeHost.h"
#include "engine/runner/Session.h"
#include "game/Game.h"
#include "game/Icon.h"

namespace {

struct IconFile {
    const char* name;
    int size;
    bool maskable;
};
constexpr IconFile kIcons[] = {{"icon-192.png", 192, false},
                               {"icon-512.png", 512, false},
                               {"icon-maskable-512.png", 512, true},
                               {"apple-touch-icon.png", 180, true}};
constexpr int kDesktopSizes[] = {48, 64, 128, 256, 512};

void writeIcon(const std::filesystem::path& file, const game::IconLook& look, int size, bool maskable) {
    std::filesystem::create_directories(file.parent_path());
    std::string error;
    if (!app::writePng(file.string(), game::paintIcon(look, size, maskable), error))
        throw std::runtime_error(file.string() + ": " + error);
}

void writeDesktopIcons(const game::IconLook& look, const std::string& name, const std::filesystem::path& out) {
    for (int size : kDesktopSizes) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        writeIcon(out / "hicolor" / dir / "apps" / (name + ".png"), look, size, false);
    }
}

nlohmann::ordered_json manifest(const game::IconLook& look) {
    nlohmann::ordered_json icons = nlohmann::ordered_json::array();
    for (const IconFile& f : kIcons) {
        if (std::string(f.name).rfind("icon-", 0) != 0) continue;  // the iOS icon is named by the page
        const std::string size = std::to_string(f.size);
        icons.push_back({{"src", f.name},
                         {"sizes", size + "x" + size},
                         {"type", "image/png"},
                         {"purpose", f.maskable ? "maskable" : "any"}});
    }
    const std::string colour = game::cssColour(look.menuBackground);
    nlohmann::ordered_json m;
    m["name"] = "Flipwall";
    m["short_name"] = "Flipwall";
    m["description"] = "Tap to flip the gravity and leap from wall to wall.";
    m["id"] = "./";
    m["start_url"] = "./";
    m["scope"] = "./";
    m["display"] = "fullscreen";
    m["orientation"] = "portrait";
    m["background_color"] = colour;
    m["theme_color"] = colour;
    m["icons"] = icons;
    return m;
}

// The page's <meta name="theme-color" content="..."> set to `colour`.
void setThemeColour(const std::filesystem::path& page, const std::string& colour) {
    std::ifstream in(page);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && text.empty()) throw std::runtime_error(page.string() + ": cannot read");
    const std::string tag = "<meta name=\"theme-color\" content=\"";
    const std::size_t at = text.find(tag);
    const std::size_t end = at == std::string::npos ? at : text.find('"', at + tag.size());
    if (end == std::string::npos) throw std::runtime_error(page.string() + ": no " + tag + "...\">");
    text.replace(at + tag.size(), end - at - tag.size(), colour);
    std::ofstream out(page);
    out << text;
    if (!out) throw std::runtime_error(page.string() + ": cannot write");
}

void writePageAssets(const game::IconLook& look, const std::filesystem::path& out) {
    for (const IconFile& f : kIcons) writeIcon(out / f.name, look, f.size, f.maskable);
    std::ofstream file(out / "manifest.webmanifest");
    file << manifest(look).dump(2) << "\n";
    if (!file) throw std::runtime_error((out / "manifest.webmanifest").string() + ": cannot write");
    setThemeColour(out / "index.html", game::cssColour(look.menuBackground));
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool desktop = !args.empty() && args[0] == "--desktop";
    const bool hashOnly = args.size() == 2 && args[0] == "--data-hash";
    if (!hashOnly && (args.size() != (desktop ? 4u : 2u) || (desktop && args[1].empty()))) {
        std::cerr << "usage: flipwall_page_assets SCENES_DIR OUT_DIR\n"
                     "       flipwall_page_assets --desktop NAME SCENES_DIR OUT_DIR\n"
                     "       flipwall_page_assets --data-hash SCENES_DIR\n";
        return 2;
    }
    const std::string& scenesDir = args[args.size() - (hashOnly ? 1 : 2)];
    const std::filesystem::path out = args.back();
    engine::NativeHost host;
    std::vector<engine::Problem> problems;
    const engine::GameParts game = engine::loadGameParts(game::definition(scenesDir, ""), host, scenesDir, problems);
    const engine::SceneLibrary* library = game.library.get();
    if (!problems.empty()) {
        for (const auto& p : problems) std::cerr << p.text() << "\n";
        std::cerr << "flipwall_page_assets: the scene data in " << scenesDir << " has problems\n";
        return 1;
    }
    if (hashOnly) {
        std::cout << std::hex << library->dataHash() << "\n";
        return std::cout ? 0 : 1;
    }
    try {
        const game::IconLook look = game::iconLook(*library);
        std::filesystem::create_directories(out);
        if (desktop) {
            writeDesktopIcons(look, args[1], out);
        } else {
            writePageAssets(look, out);
        }
    } catch (const std::exception& e) {
        std::cerr << "flipwall_page_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
