// The game binary: the runner over the game's definition, on the desktop's host (the window).
#include <string>
#include <vector>

#include "app/Desktop.h"
#include "game/Game.h"

int main(int argc, char** argv) {
    app::Desktop desktop;
    engine::Runner runner(game::definition(FLIPWALL_SCENES_DIR, FLIPWALL_CONFIG_FILE), desktop);
    desktop.attach(runner);
    return runner.run(std::vector<std::string>(argv + 1, argv + argc));
}
