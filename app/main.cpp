// The game binary: the runner over the game's definition.
#include <string>
#include <vector>

#include "foundation/Game.h"

int main(int argc, char** argv) {
    engine::Runner runner(game::definition(FLIPWALL_SCENES_DIR, FLIPWALL_CONFIG_FILE));
    return runner.run(std::vector<std::string>(argv + 1, argv + argc));
}
