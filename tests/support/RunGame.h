#pragma once
// Runs the game binary with flags, as a script or a player would, and captures what it says.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TempDir.h"

namespace testing_support {

struct GameRun {
    int status = -1;  // exit status
    std::vector<std::string> stdoutLines;
    std::string stderrText;
    // The stdout line that is a JSON value of the given kind, in dump order.
    nlohmann::json json(std::size_t index) const { return nlohmann::json::parse(stdoutLines.at(index)); }
};

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command line (stdin empty, stderr captured here) and captures what it says.
inline GameRun runCommand(const std::string& cmd) {
    char errPath[] = "/tmp/flipwall-test-stderr-XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd >= 0) close(fd);
    GameRun run;
    FILE* p = popen((cmd + " 2>" + shellQuote(errPath) + " </dev/null").c_str(), "r");
    if (!p) return run;
    std::string out;
    std::array<char, 65536> buf{};
    std::size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int raw = pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) run.stdoutLines.push_back(line);
    std::ifstream err(errPath);
    std::stringstream ss;
    ss << err.rdbuf();
    run.stderrText = ss.str();
    std::remove(errPath);
    return run;
}

// The shell command line `flipwall [--headless] ARGS...`, every argument quoted (a caller may
// put an environment or a wrapper such as setpriv in front).
inline std::string gameCommand(const std::vector<std::string>& args, bool headless = true) {
    std::string cmd = shellQuote(FLIPWALL_BIN);
    if (headless) cmd += " --headless";
    for (const auto& a : args) cmd += " " + shellQuote(a);
    return cmd;
}

// Runs `flipwall --headless ARGS...` (add "--store", ":memory:" yourself when wanted).
inline GameRun runGame(const std::vector<std::string>& args, bool headless = true) {
    return runCommand(gameCommand(args, headless));
}

// The lines of `text` that begin with one of `prefixes` ("store:", "progress": what the game
// says about its store), in order.
inline std::vector<std::string> linesStartingWith(const std::string& text,
                                                  std::initializer_list<std::string_view> prefixes) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (const std::string_view p : prefixes) {
            if (line.rfind(p, 0) == 0) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

// `flipwall --headless ARGS...` running beside the test, its stdout and stderr in files, until
// finish() waits for it or stop() kills it.
class RunningGame {
public:
    explicit RunningGame(const std::vector<std::string>& args) {
        if (!dir_.made()) return;
        out_ = dir_.path() + "/stdout";
        err_ = dir_.path() + "/stderr";
        const std::string cmd =
            "exec " + gameCommand(args) + " >" + shellQuote(out_) + " 2>" + shellQuote(err_) + " </dev/null";
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RunningGame() {
        if (pid_ > 0) stop();
    }
    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    bool started() const { return pid_ > 0; }
    std::string stderrText() const { return fileText(err_); }
    // Waits up to `seconds` for stderr to hold `text`.
    bool waitForStderr(const std::string& text, double seconds = 30) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (stderrText().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Waits for the game to end by itself.
    GameRun finish() { return reap(0); }
    // Kills it (SIGKILL), as a crash or a power cut would end it.
    GameRun stop() { return reap(SIGKILL); }
    // Sends it `signal` and waits for it to end.
    GameRun end(int signal) { return reap(signal); }

private:
    static std::string fileText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    GameRun reap(int signal) {
        GameRun run;
        if (pid_ <= 0) return run;
        if (signal != 0) kill(pid_, signal);
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = -1;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        std::istringstream lines(fileText(out_));
        for (std::string line; std::getline(lines, line);) run.stdoutLines.push_back(line);
        run.stderrText = stderrText();
        return run;
    }

    TempDir dir_{"flipwall-test-game"};  // its stdout and stderr, removed after it ends
    pid_t pid_ = -1;
    std::string out_, err_;
};

// The scene dump's entry for the first object of that name, or null.
inline nlohmann::json objectNamed(const nlohmann::json& sceneDump, const std::string& name) {
    for (const auto& o : sceneDump) {
        if (o.value("name", "") == name) return o;
    }
    return nullptr;
}

}  // namespace testing_support
