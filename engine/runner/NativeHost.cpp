/*
 * Answers the runner's questions about the machine with plain POSIX and standard library calls.
 * Data files are read whole under a size limit, the store path comes from the environment or the
 * password database, and links go to a child process. Those children are remembered and collected
 * on a later openLink, so the game never waits for a browser. A window is refused with a reason,
 * which sends the runner to its headless front end.
 */
#include "engine/runner/NativeHost.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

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
    // When file_size fails it sets ec, which is tested last, after both calls have had the chance
    // to set it.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMaxBytes || ec)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char chunk[65536];
    // The size is watched again here because the file can grow after the check above. The last
    // read is usually short and ends the loop, but gcount still gives its bytes.
    while (in && text.size() <= kMaxBytes) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad() || text.size() > kMaxBytes) return std::nullopt;
    return text;
}

namespace {

// The user's home folder, from HOME or the password database (a start with HOME unset finds the
// same store, whatever folder it starts in); empty, with the reason, when neither gives one.
std::string homeFolder(std::string& why) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, so the guess is then 16384 bytes.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    // ERANGE means the entry did not fit: the buffer doubles, 16384 to 32768 and so on, until it
    // holds 1 MiB.
    while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') return found->pw_dir;
    why = std::string(home == nullptr ? "HOME is not set" : "HOME is not an absolute path") +
          " and the password database gives no home folder for user " + std::to_string(::getuid());
    return {};
}

}  // namespace

std::string NativeHost::defaultStorePath(std::string_view appName, std::string& why) {
    const std::string app(appName);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/" + app + "/store.sqlite";
    const std::string home = homeFolder(why);
    if (home.empty()) return {};
    return home + "/.local/share/" + app + "/store.sqlite";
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
        // Zero means still running. A finished child gives its pid and an error gives -1, and both
        // leave the list.
        if (waitpid(p, &status, WNOHANG) == 0) still.push_back(p);
    }
    reap_ = std::move(still);
}

std::string NativeHost::systemLanguage() { return systemLanguageFromEnvironment(); }

DateTime NativeHost::localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become January 2024.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::unique_ptr<Frontend> NativeHost::makeFrontend(const GameDefinition&, std::string& error) {
    error = "this build has no window";
    return nullptr;
}

}  // namespace engine
