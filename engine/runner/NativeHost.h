#pragma once
// The desktop machine as the runner's host (native builds): the data files from the file
// system, outside links through xdg-open (an argument list, never a shell), the language of
// the environment (LC_ALL, LC_MESSAGES, LANG), the local clock. It has no window of its own:
// app/Desktop adds the SDL one.
#include <sys/types.h>

#include <vector>

#include "engine/runner/Host.h"

namespace engine {

class NativeHost : public Host {
public:
    std::unique_ptr<SceneLibrary> loadScenes(const std::string& dir, const Registry& registry,
                                             std::vector<Problem>& problems) override;
    std::optional<std::string> readFile(const std::string& path) override;
    void openLink(std::string_view url) override;
    std::string systemLanguage() override;
    DateTime localNow() override;
    // $XDG_DATA_HOME/<app>/store.sqlite, else <home>/.local/share/<app>/store.sqlite: the home
    // is $HOME when that is an absolute path, else the user's home in the password database.
    std::string defaultStorePath(std::string_view appName, std::string& why) override;
    std::unique_ptr<Frontend> makeFrontend(const GameDefinition& game, std::string& error) override;

private:
    void reapFinished();
    std::vector<pid_t> reap_;  // xdg-open processes not yet waited for
};

}  // namespace engine
