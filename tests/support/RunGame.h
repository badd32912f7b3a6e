#pragma once
// Runs the game binary with flags, as a script or a player would, and captures what it says.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// Runs `flipwall --headless ARGS...` (add "--store", ":memory:" yourself when wanted).
inline GameRun runGame(const std::vector<std::string>& args, bool headless = true) {
    std::string cmd = shellQuote(FLIPWALL_BIN);
    if (headless) cmd += " --headless";
    for (const auto& a : args) cmd += " " + shellQuote(a);
    return runCommand(cmd);
}

// The scene dump's entry for the first object of that name, or null.
inline nlohmann::json objectNamed(const nlohmann::json& sceneDump, const std::string& name) {
    for (const auto& o : sceneDump) {
        if (o.value("name", "") == name) return o;
    }
    return nullptr;
}

}  // namespace testing_support
