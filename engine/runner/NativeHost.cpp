/*
 * Serves the runner from a POSIX desktop, with files from disk, links handed to a child process
 * and time from the system clock. Started link processes are kept in reap_ and collected without
 * blocking after the next successful start, so opening a link does not wait for an earlier one to
 * finish.
 */
#include "engine/runner/NativeHost.h"

#include <spawn.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/core/Format.h"
#include "engine/runner/Locale.h"

extern char** environ;

namespace engine {

std::unique_ptr<SceneLibrary> NativeHost::loadScenes(const std::string& dir, const Registry& registry,
                                                     std::vector<Problem>& problems) {
    return SceneLibrary::load(dir, registry, problems);
}

std::optional<std::string> NativeHost::readFile(const std::string& path) {
    // A regular file of a sane size only: a FIFO would block, a device or a huge file fill memory.
    constexpr std::uintmax_t kMaxBytes = 16u << 20;
    std::error_code ec;
    // file_size() sets ec anew and yields the largest value on error, so a file that vanishes
    // between the two calls is refused too.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMaxBytes || ec)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char chunk[65536];
    // The limit is tested again here because the file may grow after the first check; the text can
    // pass it by one chunk at most.
    while (in && text.size() <= kMaxBytes) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad() || text.size() > kMaxBytes) return std::nullopt;
    return text;
}

void NativeHost::openLink(std::string_view url) {
    // An argument list, never a shell: the link cannot become a command.
    std::string u(url);
    char prog[] = "xdg-open";
    char* argv[] = {prog, u.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) {
        std::cerr << "open link: could not start xdg-open for " << withControlsEscaped(url) << "\n";
        return;
    }
    reap_.push_back(pid);
    reapFinished();
}

void NativeHost::reapFinished() {
    std::vector<pid_t> still;
    for (pid_t p : reap_) {
        int status = 0;
        // WNOHANG makes waitpid return 0 for a child still running. A finished one is collected
        // here, so it leaves no zombie.
        if (waitpid(p, &status, WNOHANG) == 0) still.push_back(p);
    }
    reap_ = std::move(still);
}

std::string NativeHost::systemLanguage() { return systemLanguageFromEnvironment(); }

DateTime NativeHost::localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::unique_ptr<Frontend> NativeHost::makeFrontend(const GameDefinition&, std::string& error) {
    error = "this build has no window";
    return nullptr;
}

}  // namespace engine
