// The game binary: the runner over the game's definition, on the desktop's host (the window),
// with the data that lies beside the binary (app/DataFolder.h).
#include <string>
#include <utility>
#include <vector>

#include "app/DataFolder.h"
#include "app/Desktop.h"
#include "game/Game.h"
#include "harness/Drivers.h"

int main(int argc, char** argv) {
    const app::DataFolder data = app::findDataFolder(app::runningBinary(argv[0]));
    app::Desktop desktop;
    engine::GameDefinition game = game::definition(data.scenes, data.config);
    harness::addDrivers(game);  // the bot and the statistics, for tests, the soak and demos
    engine::Runner runner(std::move(game), desktop);
    desktop.attach(runner);
    return runner.run(std::vector<std::string>(argv + 1, argv + argc));
}
