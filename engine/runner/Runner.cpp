/*
 * Runs a game from its command line to its exit status. The flags fill in members of the runner;
 * start() checks them, loads the scene data and builds front end, sound, platform, store and
 * session in that order, because the platform and the session are handed earlier parts. step()
 * plays one frame and says whether to go on; finish() writes what was asked for and takes the
 * parts down. The session's recorder feeds --record, the replay file of a stopped run and the
 * crash handler. The dump functions at the end turn the game's state into JSON.
 */
#include "engine/runner/Runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>
#include <system_error>

#include "engine/core/Format.h"

namespace engine {

namespace {
// Memory kept aside for the way out of an allocation that fails. The first failure gives it
// back and throws: the unwinding frees what it frees and may allocate a little on the way (a
// JSON value's teardown does), and finds the room for that, so the game still ends with its
// one line instead of an abort.
constexpr std::size_t kOutOfMemoryReserve = std::size_t{256} * 1024;
// Null before the first run() and again once the reserve has been given back.
char* outOfMemoryReserve = nullptr;

// operator new calls its handler again and again until memory is found or the handler throws, so
// the throw is what ends the loop. On a second failure the pointer is already null, delete[] does
// nothing, and the exception is thrown all the same.
void giveBackTheReserveAndThrow() {
    delete[] outOfMemoryReserve;
    outOfMemoryReserve = nullptr;
    throw std::bad_alloc();
}

// One line of JSON, bytes that are not UTF-8 replaced.
template <class J>
std::string jsonLine(const J& j) {
    // An indent of -1 keeps the text on one line. Without the replace handler, dump throws on a
    // string that is not UTF-8.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

// --- Flag parsing ---------------------------------------------------------------------

// A flag error is printed as one line that names a flag: the control characters of the
// arguments it quotes are shown escaped, and an empty argument as "".
void Flags::parse(const std::vector<std::string>& args) const try {
    // Each flag is applied as soon as it is read, so those before a bad one have already taken
    // effect when the error is thrown, and a repeated flag calls its apply again.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string name = a;
        std::optional<std::string> inlineValue;
        // Only an argument that begins with "--" is split, and at its first '='. "--set=coins=5"
        // gives the name "--set" and the value "coins=5", which the flag splits once more itself.
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
        }
        const Spec* spec = nullptr;
        // The search does not stop at a match, so of two specs with the same name the later one in
        // the list is used.
        for (const auto& s : specs_) {
            if (s.name == name) spec = &s;
        }
        if (!spec) throw FlagError{a, "unknown flag (see --help)"};
        // An empty valueName marks a switch, which makes "--headless=1" an error and leaves the
        // argument after a switch to be read as a flag of its own.
        if (spec->valueName.empty()) {
            if (inlineValue) throw FlagError{name, "takes no value"};
            spec->apply("");
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size()) throw FlagError{name, "needs a value " + spec->valueName};
            // The next argument is the value whatever it looks like: "--log --headless" logs to a
            // file named "--headless". The increment keeps the loop from reading it again as a
            // flag.
            value = args[++i];
        }
        spec->apply(value);
    }
} catch (const FlagError& e) {
    throw FlagError{e.flag.empty() ? "\"\"" : withControlsEscaped(e.flag), withControlsEscaped(e.message)};
}

std::string Flags::help() const {
    StringSink out;
    for (const auto& s : specs_) {
        std::string head = s.name + (s.valueName.empty() ? "" : " " + s.valueName);
        out << "  " << head;
        // The help texts line up at column 26 of the head. "--seed N" has 8 characters and gets 18
        // spaces; a head of 26 or more, such as that of --date, gets a single one.
        out << std::string(head.size() < 26 ? 26 - head.size() : 1, ' ') << s.help << "\n";
    }
    return out.str();
}

std::int64_t parseFlagInt(std::string_view flag, std::string_view v, std::int64_t lo, std::int64_t hi) {
    std::int64_t out = 0;
    const char* first = v.data();
    const char* last = v.data() + v.size();
    // from_chars takes a minus sign but no plus, so a leading '+' is stepped over here and "+5"
    // reads as 5.
    if (first != last && *first == '+') ++first;
    auto r = std::from_chars(first, last, out);
    // Overflow is tested before the general error so that a number with too many digits is called
    // out of range and not malformed.
    if (v.empty() || r.ec == std::errc::result_out_of_range)
        throw FlagError{std::string(flag), "'" + std::string(v) + "' is not a whole number in range"};
    // from_chars stops at the first character it cannot use. For "12x" it reports success with ptr
    // at the 'x', and only the comparison with last refuses it.
    if (r.ec != std::errc() || r.ptr != last)
        throw FlagError{std::string(flag), "'" + std::string(v) + "' is not a whole number"};
    if (out < lo || out > hi)
        throw FlagError{std::string(flag), "'" + std::string(v) + "' is out of range [" + std::to_string(lo) + ", " +
                                               std::to_string(hi) + "]"};
    return out;
}

double parseFlagDouble(std::string_view flag, std::string_view v) {
    double out = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    // The ptr test refuses trailing text such as "0.5s". isfinite is needed because from_chars
    // reads "inf" and "nan" as valid numbers.
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(out))
        throw FlagError{std::string(flag), "'" + std::string(v) + "' is not a finite number"};
    return out;
}

std::pair<std::string, std::int64_t> parseFlagAtFrame(std::string_view flag, std::string_view v) {
    // The last '@' splits the text, so a name may hold one itself: "a@b@12" means the name "a@b"
    // at frame 12.
    const auto at = v.rfind('@');
    if (at == std::string_view::npos) throw FlagError{std::string(flag), "'" + std::string(v) + "' has no '@FRAME'"};
    const std::string name(v.substr(0, at));
    if (name.empty()) throw FlagError{std::string(flag), "'" + std::string(v) + "' names nothing before '@'"};
    return {name, parseFlagInt(flag, v.substr(at + 1), 0, INT64_MAX)};
}

DateTime parseFlagDate(std::string_view flag, std::string_view v) {
    auto bad = [&] {
        return FlagError{std::string(flag), "'" + std::string(v) + "' is not a date YYYY-MM-DDTHH:MM:SS"};
    };
    // The length is tested first, which makes the fixed positions here and in num() valid indexes.
    if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':') throw bad();
    auto num = [&](std::size_t pos, std::size_t len) {
        int out = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (v[i] < '0' || v[i] > '9') throw bad();
            // At most four digits are read, so the sum stays at or below 9999 and cannot overflow.
            out = out * 10 + (v[i] - '0');
        }
        return out;
    };
    DateTime d{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
    // A century is a leap year only when 400 divides it: 2000 has a 29 February, 1900 has none.
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to pass before it serves as an index into monthDays; the order of these tests
    // ensures that. 2023-02-29 has the right form and is refused here, since that month has 28
    // days.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > monthDays[d.month - 1] || d.hour > 23 ||
        d.minute > 59 || d.second > 59)
        throw FlagError{std::string(flag), "'" + std::string(v) + "' is not a real date and time"};
    return d;
}

// --- The platform the runner provides -------------------------------------------------

// The host's services with the flags' overrides: the language of --lang, the date of --date,
// the debug log where --log sends it; headless, outside links are written to stderr. The
// screen is the game's; vibration and quitting are the front end's.
class Runner::RunnerPlatform final : public Platform {
public:
    // The debug log goes to `log`; null: it is not written.
    RunnerPlatform(Host& host, bool headless, Sink* log, std::optional<std::string> lang, std::optional<DateTime> date,
                   Vec2 screen, Frontend& frontend)
        : host_(host), headless_(headless), log_(log), lang_(std::move(lang)), screen_(screen), frontend_(frontend) {
        // The date is taken once, when the platform is made, so startDateTime gives the same
        // answer however long the game runs.
        start_ = date ? *date : host_.localNow();
    }
    void log(std::string_view line) override {
        if (!log_) return;
        *log_ << line << '\n';
        // Flushed after each line, so what was logged shortly before a crash is not left waiting
        // for a later write.
        log_->flush();
    }
    bool keepsLog() const override { return log_ != nullptr; }
    void openLink(std::string_view url) override {
        if (headless_) {
            // The link is text from the game, so its control characters are escaped before they
            // reach a terminal.
            standardError() << "open link: " << withControlsEscaped(url) << "\n";
            return;
        }
        host_.openLink(url);
    }
    std::string systemLanguage() override { return lang_ ? *lang_ : host_.systemLanguage(); }
    DateTime startDateTime() override { return start_; }
    Vec2 screenSize() override { return screen_; }
    void vibrate(int milliseconds) override { frontend_.vibrate(milliseconds); }
    bool canQuit() override { return frontend_.canQuit(); }

private:
    Host& host_;
    bool headless_;
    Sink* log_;
    std::optional<std::string> lang_;
    Vec2 screen_;
    Frontend& frontend_;
    DateTime start_;
};

// --- The runner -----------------------------------------------------------------------

Runner::Runner(GameDefinition game, Host& host) : game_(std::move(game)), host_(host) {
    // The definition's folder is the default, set before parsing so that --scenes can replace it.
    // The game adds its own flags after the engine's, and they are listed in that order by --help.
    scenesDir_ = game_.scenesDir;
    addEngineFlags();
    if (game_.addFlags) game_.addFlags(*this);
}

Runner::~Runner() = default;

void Runner::addEngineFlags() {
    // Makes a flag without a value out of a pointer to a bool member. Such a flag can only turn
    // its member on; nothing on the command line turns it off again.
    auto sw = [this](std::string name, std::string help, bool Runner::*member) {
        flags_.add({std::move(name), "", std::move(help), [this, member](std::string_view) { this->*member = true; }});
    };
    sw("--help", "list every flag and exit", &Runner::help_);
    sw("--version", "print the game's name and version and exit", &Runner::version_);
    const std::string screen = std::to_string(static_cast<int>(game_.screen.x)) + " x " +
                               std::to_string(static_cast<int>(game_.screen.y)) + " screen";
    sw("--headless", "no window and no audio device; " + screen, &Runner::headless_);
    sw("--check-scenes", "check every scene and template file, print each problem; exit 1 if any",
       &Runner::checkScenes_);
    // With N at 0 the session is still built and finished, so the dumps then show the state before
    // the first frame.
    flags_.add({"--frames", "N", "run N frames, then exit 0",
                [this](std::string_view v) { frames_ = parseFlagInt("--frames", v, 0, INT64_MAX); }});
    flags_.add({"--dt", "S", "fixed frame delta in seconds (headless default 1/60)", [this](std::string_view v) {
                    const double d = parseFlagDouble("--dt", v);
                    // The delta has to move time forward, so zero is refused along with negative
                    // values, while 10 itself is allowed.
                    if (d <= 0 || d > 10)
                        throw FlagError{"--dt", "'" + std::string(v) + "' must be in (0, 10] seconds"};
                    dt_ = d;
                    dtGiven_ = true;
                }});
    flags_.add({"--seed", "N", "seed of the game's random source (headless default 1)", [this](std::string_view v) {
                    // The range given to parseFlagInt makes the cast exact. seedGiven_ tells a
                    // typed seed, even one equal to the default, from no seed at all; start()
                    // needs that for a windowed run.
                    seed_ = static_cast<std::uint32_t>(parseFlagInt("--seed", v, 0, UINT32_MAX));
                    seedGiven_ = true;
                }});
    flags_.add({"--store", "PATH", "store file (':memory:' keeps nothing); default in the user data folder",
                [this](std::string_view v) {
                    if (v.empty()) throw FlagError{"--store", "needs a path"};
                    storePath_ = v;
                }});
    flags_.add({"--set", "KEY=INT", "write an integer to the store before the first frame (repeatable)",
                [this](std::string_view v) {
                    // The key ends at the first '=' and may not be empty: "coins=5" stores 5 under
                    // "coins", while "=5" is refused.
                    const auto eq = v.find('=');
                    if (eq == std::string_view::npos || eq == 0)
                        throw FlagError{"--set", "'" + std::string(v) + "' is not KEY=INT"};
                    // The values are only collected here, because the store is not open yet.
                    // start() writes them in the order given.
                    setInts_.emplace_back(
                        std::string(v.substr(0, eq)),
                        static_cast<std::int32_t>(parseFlagInt("--set", v.substr(eq + 1), INT32_MIN, INT32_MAX)));
                }});
    flags_.add({"--set-text", "KEY=TEXT", "write a text to the store before the first frame (repeatable)",
                [this](std::string_view v) {
                    // Only the first '=' splits, so "note=a=b" stores "a=b" under "note". An empty
                    // text after the '=' is accepted.
                    const auto eq = v.find('=');
                    if (eq == std::string_view::npos || eq == 0)
                        throw FlagError{"--set-text", "'" + std::string(v) + "' is not KEY=TEXT"};
                    setTexts_.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
                }});
    flags_.add({"--log", "PATH", "write the debug log to PATH ('-': stderr); without it the log is not written",
                [this](std::string_view v) {
                    if (v.empty()) throw FlagError{"--log", "needs a path ('-' for stderr)"};
                    logPath_ = v;
                }});
    sw("--trace-stops", "write one line per missing-object stop to stderr", &Runner::traceStops_);
    flags_.add({"--lang", "NAME", "the system language name the game sees (\"Russian\", \"English\", ...)",
                [this](std::string_view v) {
                    if (v.empty()) throw FlagError{"--lang", "needs a language name"};
                    lang_ = std::string(v);
                }});
    flags_.add({"--date", "YYYY-MM-DDTHH:MM:SS", "local date and time at the first frame",
                [this](std::string_view v) { date_ = parseFlagDate("--date", v); }});
    // Only emptiness can be checked here. Whether the scene exists is known in start(), once the
    // library is loaded.
    flags_.add(
        {"--scene", "NAME", "the first scene load the game requests opens the scene NAME", [this](std::string_view v) {
             if (v.empty()) throw FlagError{"--scene", "needs a scene name"};
             scene_ = std::string(v);
         }});
    flags_.add({"--press", "NAME@F", "press the active object NAME at the start of frame F (repeatable)",
                [this](std::string_view v) {
                    auto [name, f] = parseFlagAtFrame("--press", v);
                    // The name is never empty here, since parseFlagAtFrame refuses that.
                    // queueScriptedPresses relies on it to tell a named press from a tap.
                    presses_.push_back({name, {}, f});
                }});
    flags_.add({"--tap", "X,Y@F", "press the screen pixel X,Y at the start of frame F (repeatable)",
                [this](std::string_view v) {
                    // The part before '@' comes back as the name, so "120,300@15" arrives as
                    // "120,300" and 15, and becomes a press at pixel (120, 300) in frame 15.
                    auto [xy, f] = parseFlagAtFrame("--tap", v);
                    const auto comma = xy.find(',');
                    if (comma == std::string::npos) throw FlagError{"--tap", "'" + std::string(v) + "' is not X,Y@F"};
                    const float x = static_cast<float>(parseFlagDouble("--tap", xy.substr(0, comma)));
                    const float y = static_cast<float>(parseFlagDouble("--tap", xy.substr(comma + 1)));
                    // The empty name marks this entry as a tap, for which the pixel counts.
                    presses_.push_back({"", {x, y}, f});
                }});
    sw("--dump-store", "on exit, print every store key as one JSON object", &Runner::dumpStore_);
    sw("--dump-scene", "on exit, print every object of every loaded scene as a JSON array", &Runner::dumpScene_);
    sw("--dump-world", "on exit, print scene, time, gravity, volume and music as one JSON object", &Runner::dumpWorld_);
    sw("--debug-entries", "place the scene data's debug entries (objects marked \"debug\": test shortcuts)",
       &Runner::debugEntries_);
    sw("--dump-frame", "on exit, print the last frame's picture (size, shapes, fingerprint) as one JSON object",
       &Runner::dumpFrame_);
    flags_.add({"--scenes", "DIR", "read the scene data from DIR", [this](std::string_view v) {
                    if (v.empty()) throw FlagError{"--scenes", "needs a folder"};
                    scenesDir_ = v;
                }});
    flags_.add({"--record", "FILE",
                "on exit, write the replay of the last run played to FILE as its code ('-': stdout)",
                [this](std::string_view v) {
                    if (v.empty()) throw FlagError{"--record", "needs a file"};
                    recordPath_ = v;
                }});
    flags_.add({"--replay", "FILE|CODE", "play the replay in FILE, or of the code, on a copy of the store, then exit",
                [this](std::string_view v) {
                    if (v.empty()) throw FlagError{"--replay", "needs a file or a replay code"};
                    replayArgument_ = v;
                }});
}

// Turns the --replay argument into a replay that fits the loaded scene data. On failure the reason
// has already been written to stderr and the result is empty, which start() turns into exit status
// 2.
std::optional<Replay> Runner::replayToPlay(const SceneLibrary& library) {
    // A file when one can be read (the host reads regular files of a bounded size only: it is
    // outside input), else the code itself.
    std::string text = replayArgument_;
    if (std::optional<std::string> read = host_.readFile(replayArgument_)) {
        // The size is tested before the text is decoded, so an oversized file costs no more than
        // its reading.
        if (read->size() > ReplayLimits::kMaxBytes * 2) {
            standardError() << "--replay: '" << withControlsEscaped(replayArgument_) << "' is too large for a replay\n";
            return std::nullopt;
        }
        text = std::move(*read);
    } else if (replayArgument_.find_first_of("/.") != std::string::npos) {
        // A code has neither: this was meant as a file.
        standardError() << "--replay: there is no file '" << withControlsEscaped(replayArgument_)
                        << "' that can be read\n";
        return std::nullopt;
    }
    Replay replay;
    try {
        replay = fromCode(text);
    } catch (const ReplayError& e) {
        standardError() << "--replay: " << e.what() << "\n";
        return std::nullopt;
    }
    // The version is worked out from the library just loaded, so another folder given with
    // --scenes is judged by its own data hash. An empty answer from cannotPlay means that the
    // replay can be played.
    if (const std::string why =
            cannotPlay(replay, library, replayDataVersion(library.dataHash(), game_.replays.version));
        !why.empty()) {
        standardError() << "--replay: " << why << "\n";
        return std::nullopt;
    }
    return replay;
}

// --- A crash names the replay of its run ---------------------------------------------

namespace {
// A signal handler receives only the signal's number, so it finds the runner through this pointer.
// start() sets it once the session exists and finish() clears it before the session goes.
Runner* crashingRunner = nullptr;  // the runner whose game plays (one a process)
}  // namespace

// On a fatal signal: the replay of the run so far, the frame that crashed included, goes to
// its file and one line names it; then the signal does what it would have done. What this does
// is not safe in a signal handler (it allocates), which a crash can afford: it either writes
// the file or dies as it would have died anyway.
void Runner::crashed(int signal) {
    // The default action is restored first: if the work below raises the same signal, the process
    // dies and does not enter the handler again.
    std::signal(signal, SIG_DFL);
    Runner* r = crashingRunner;
    // Outside a recorded run there is no replay to save, and the handler goes straight to raising
    // the signal.
    if (r && r->session_ && r->session_->recorder().recording()) {
        // frameNow_ holds the delta and the press of the frame being played, which step() noted
        // before it advanced the session.
        if (const std::optional<Replay> run = r->session_->recorder().current(r->frameNow_)) {
            const std::string& file = r->runReplayFile();
            const std::string code = toCode(*run) + "\n";
            const std::string line = r->game_.programName + ": crashed (signal " + std::to_string(signal) +
                                     ") in a run; its replay: " + withControlsEscaped(file) + "\n";
            // The same file as for a stop in this run, so a shorter replay already written there
            // is replaced.
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                (void)!::write(fd, code.data(), code.size());
                ::close(fd);
            }
            (void)!::write(STDERR_FILENO, line.data(), line.size());
        }
    }
    // With the default action back in place this ends the process by the signal itself, so the
    // parent sees the true cause of death.
    std::raise(signal);
}

// Gives the path for the current run's replay. It is built once for each run and kept, so a stop
// and a crash in one run name the same file. Process id 4242 and run 3 give a name ending in
// "-run-4242-3.replay", which keeps processes and runs apart. A TMPDIR that is not absolute is
// ignored in favour of /tmp.
const std::string& Runner::runReplayFile() {
    const int run = session_->recorder().runsBegun();
    if (run != fileRun_) {
        fileRun_ = run;
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
        runFile_ = folder + "/" + game_.programName + "-run-" + std::to_string(::getpid()) + "-" + std::to_string(run) +
                   ".replay";
    }
    return runFile_;
}

// The stopped run's replay as it stands after the frame of its first stop (the stop replays),
// then, once the run has ended, the whole run.
void Runner::writeRunReplays() {
    const Recorder& recorder = session_->recorder();
    // With a stop in run 3 and 2 runs ended, the run is still going: its replay so far is written
    // once, and later frames skip it. When the count reaches 3, last() is written over the same
    // file and stopped_ is cleared.
    const bool ended = recorder.runsEnded() >= stopped_->run;
    std::optional<Replay> replay = ended ? recorder.last() : std::nullopt;
    if (!ended && !stopped_->written) replay = recorder.current();
    if (replay) {
        FileSink out(stopped_->file, false);
        out << toCode(*replay) << "\n";
        out.flush();
        if (!out.good())
            standardError() << "cannot write the run's replay " << withControlsEscaped(stopped_->file) << "\n";
        // Set even when the write failed, so a folder that cannot be written brings one complaint
        // now and one at the run's end, not one in each frame.
        stopped_->written = true;
    }
    if (ended) stopped_.reset();
}

// Writes the last ended run and returns the exit status, 1 when there is no run or the file fails.
// finish() closes the recorder before calling this, because only last() is looked at here.
int Runner::writeRecord() {
    const std::optional<Replay>& last = session_->recorder().last();
    if (!last) {
        standardError() << "--record: no run was played; nothing written to '" << withControlsEscaped(recordPath_)
                        << "'\n";
        return 1;
    }
    if (recordPath_ == "-") {
        standardOutput() << toCode(*last) << "\n";
        standardOutput().flush();
        return 0;
    }
    FileSink out(recordPath_, false);
    if (out.good()) out << toCode(*last) << "\n";
    // Buffered text may reach the disk only now, so a full disk can show first after the flush;
    // good() is therefore asked again.
    out.flush();
    if (!out.good()) {
        standardError() << "--record: cannot write '" << withControlsEscaped(recordPath_) << "'\n";
        return 1;
    }
    return 0;
}

// Loads the scene data as a normal start does, but lists the problems on stdout as the command's
// result and plays nothing. The exit status is 1 when there is a problem and 0 otherwise.
int Runner::checkScenes() {
    std::vector<Problem> problems;
    const GameParts parts = loadGameParts(game_, host_, scenesDir_, problems);
    const SceneLibrary* lib = parts.library.get();
    // The game's own check runs only on data that loaded without problems, so it need not cope
    // with a broken library.
    if (problems.empty() && game_.checkScenes) game_.checkScenes(*lib, problems);
    for (const auto& p : problems) standardOutput() << p.text() << "\n";
    if (!problems.empty()) {
        standardOutput() << problems.size() << " problem" << (problems.size() == 1 ? "" : "s")
                         << " in the scene data\n";
        return 1;
    }
    standardOutput() << "scene data ok: " << lib->sceneCount() << " scenes, " << lib->templateNames().size()
                     << " templates\n";
    return 0;
}

// Queues the --press and --tap entries of this frame in command line order. False means that a
// named object could not be pressed; the reason is already on stderr and step() ends the run.
bool Runner::queueScriptedPresses(std::int64_t frame) {
    for (const Press& p : presses_) {
        if (p.frame != frame) continue;
        if (p.name.empty()) {
            session_->engine().queuePress(p.pixel);
            continue;
        }
        std::string reason;
        // The name is looked up in the very frame of the press, so an object that has moved since
        // the start is pressed where it stands now.
        const std::optional<Vec2> at = session_->screenPointOf(p.name, &reason);
        if (!at) {
            const std::string name = withControlsEscaped(p.name);
            standardError() << "--press " << name << "@" << frame << ": '" << name << "' " << reason << " at frame "
                            << frame << "\n";
            return false;
        }
        session_->engine().queuePress(*at);
    }
    return true;
}

int Runner::run(const std::vector<std::string>& args) {
    // Low memory ends the game with one line: an allocation that fails, or a thread (the
    // store's, the ad network's) that cannot start. What the store saved stays as it is.
    try {
        // Allocated inside the try, so a failure already here ends in the same message. A further
        // run() in this process fills the reserve again if it was spent.
        if (!outOfMemoryReserve) outOfMemoryReserve = new char[kOutOfMemoryReserve];
        std::set_new_handler(giveBackTheReserveAndThrow);
        // A status means that the program is done without playing, as after --help or a bad flag.
        // An empty result means that the session is ready for step().
        if (const std::optional<int> status = start(args)) return *status;
        while (step()) {
        }
        return finish();
    } catch (const std::bad_alloc&) {
        standardError() << game_.programName << ": out of memory; cannot go on\n";
    } catch (const std::system_error& e) {
        // This is the code a std::thread throws when the system has no resources for another
        // thread, hence the separate wording.
        const bool noThread = e.code() == std::errc::resource_unavailable_try_again;
        standardError() << game_.programName
                        << (noThread ? ": out of memory: a thread cannot start (" : ": cannot go on (")
                        << withControlsEscaped(e.what()) << ")\n";
    }
    return 1;
}

// Takes the run from arguments to a ready session, or returns the exit status that ends it: 0 for
// a request such as --help, 1 for bad scene data, 2 for a flag that cannot be honoured. Checks
// that need no window come first, so a mistake in them is reported before one opens.
std::optional<int> Runner::start(const std::vector<std::string>& args) {
    try {
        flags_.parse(args);
    } catch (const FlagError& e) {
        standardError() << e.flag << ": " << e.message << "\n";
        return 2;
    }
    if (help_) {
        standardOutput() << "usage: " << game_.programName << " [flags]\n" << flags_.help();
        return 0;
    }
    if (version_) {
        standardOutput() << game_.programName << " " << game_.version << "\n";
        return 0;
    }
    if (checkScenes_) return checkScenes();

    std::vector<Problem> problems;
    GameParts parts = loadGameParts(game_, host_, scenesDir_, problems);
    std::unique_ptr<Registry>& registry = parts.registry;
    std::unique_ptr<SceneLibrary>& lib = parts.library;
    if (!problems.empty()) {
        for (const auto& p : problems) standardError() << p.text() << "\n";
        standardError() << "the scene data in '" << withControlsEscaped(scenesDir_)
                        << "' has problems (run --check-scenes); cannot start\n";
        return 1;
    }
    // Has to be settled while the library is still in hand, before it moves into the session.
    lib->placeDebugEntries(debugEntries_);
    if (scene_ && lib->indexOf(*scene_) < 0) {
        standardError() << "--scene: no scene named '" << withControlsEscaped(*scene_) << "'\n";
        return 2;
    }
    // Tried out now, because finding the file unwritable only at the end would cost the whole run
    // that was played.
    if (!recordPath_.empty() && recordPath_ != "-" && !FileSink(recordPath_, true).good()) {
        standardError() << "--record: cannot write '" << withControlsEscaped(recordPath_) << "'\n";
        return 2;
    }
    std::optional<Replay> replay;
    if (!replayArgument_.empty()) {
        // The replay brings its own scene, so a second one from --scene would contradict it.
        if (scene_ || !recordPath_.empty()) {
            standardError() << "--replay: plays the replay's own scene and records nothing (no --scene, no --record)\n";
            return 2;
        }
        replay = replayToPlay(*lib);
        if (!replay) return 2;
        // From here the replay's scene takes the same path as one from --scene.
        scene_ = replay->scene;
    }

    if (!headless_) {
        std::string error;
        frontend_ = host_.makeFrontend(game_, error);
        if (!frontend_) {
            standardError() << "window: " << error << "; running headless\n";
            headless_ = true;
        }
    }
    // Tested again and not joined with an else: a window that could not be made has just set
    // headless_, and that run needs this front end too.
    if (headless_) frontend_ = host_.makeHeadless(game_);
    audio_ = headless_ ? std::make_unique<SilentAudio>() : host_.makeAudio(game_);
    // A windowed run differs each time through the clock. A headless one keeps the default seed,
    // so it can be repeated without --seed.
    if (!headless_ && !seedGiven_) seed_ = static_cast<std::uint32_t>(std::time(nullptr));

    // The debug log only where --log sends it: a plain run says only what a player should hear.
    Sink* log = nullptr;
    if (logPath_ == "-") {
        log = &standardError();
    } else if (!logPath_.empty()) {
        logFile_ = std::make_unique<FileSink>(logPath_, true);
        if (!logFile_->good()) {
            standardError() << "--log: cannot write '" << withControlsEscaped(logPath_) << "'\n";
            // The sound was made after the front end and so is released before it.
            audio_.reset();
            frontend_.reset();
            return 2;
        }
        log = logFile_.get();
    }
    // The platform keeps a reference to the front end, so this comes after the fallback to
    // headless has settled which one is used.
    platform_ = std::make_unique<RunnerPlatform>(host_, headless_, log, lang_, date_, game_.screen, *frontend_);
    // What the store says (what it found at start, saving that fails and works again) goes to
    // stderr, and to the debug log as well when that is a file.
    auto tellStore = [this, log](const std::string& line) {
        standardError() << line << "\n";
        // With "--log -" the log is stderr itself, and the line would appear there twice.
        if (log && log == logFile_.get()) platform_->log(line);
    };
    // openStore writes its messages to a text first, so that they can be passed on line by line
    // through tellStore and reach the log file too.
    StringSink storeSaid;
    std::string noPlace;
    auto store = openStore(storePath(&noPlace), game_.storeOwner, storeSaid);
    if (!noPlace.empty()) storeSaid << "store: " << noPlace << "; progress will not be kept this session\n";
    const std::string& said = storeSaid.str();
    for (std::size_t at = 0; at < said.size();) {
        // find gives npos for a last line without a newline, and min turns that into the end of
        // the text. "a\nb" yields "a" from 0 and "b" from 2, then at becomes 4 and the loop ends.
        const std::size_t end = std::min(said.find('\n', at), said.size());
        tellStore(said.substr(at, end - at));
        at = end + 1;
    }
    // The store keeps this function, which uses platform_, so the platform has to outlive the
    // store.
    store->setNotices(tellStore);
    {
        // Written before the session exists, so the game starts with these values. Texts follow
        // integers: a key given to both flags is written as text last.
        StoreTransaction given(*store);
        for (const auto& [k, v] : setInts_) store->setInt(k, v);
        for (const auto& [k, v] : setTexts_) store->setText(k, v);
    }

    Session::Options options{seed_, scene_, nullptr,
                             [f = frontend_.get()](const std::string& code) { f->share(code); }};
    if (traceStops_) {
        // A stop in a run names the replay of that run, so that a bug report can replay it.
        options.onStop = [this](const Stop& stop) {
            const Recorder& recorder = session_->recorder();
            if (!recorder.recording()) {
                standardError() << stop.text() << "\n";
                return;
            }
            // Only the first stop of a run makes a new entry. Later stops in that run keep it, and
            // with it the note that the replay so far has been written.
            if (!stopped_ || stopped_->run != recorder.runsBegun()) stopped_ = {recorder.runsBegun(), runReplayFile()};
            standardError() << stop.text() << " (the run's replay: " << withControlsEscaped(stopped_->file) << ")\n";
        };
    }
    // Registry, library and store move into the session here, so lib and store are empty pointers
    // afterwards and are reached through session_.
    session_ = std::make_unique<Session>(game_, host_, *platform_, std::move(registry), std::move(lib),
                                         std::move(store), std::move(options));
    // The sound stops the moment the player can no longer see the game, before a window that
    // is minimised goes to sleep.
    session_->engine().addHiddenHandler([sink = audio_.get()](bool hidden) { sink->pause(hidden); });
    // Moving the replay out leaves the optional itself engaged, so has_value() below still answers
    // whether one is being played.
    if (replay) session_->player().play(std::move(*replay), ReplayPlayer::End::Exit);
        // Not in the browser (no signals), nor under a sanitizer, whose own report of the crash
        // comes first.
#if !defined(__EMSCRIPTEN__) && !defined(__SANITIZE_ADDRESS__)
    crashingRunner = this;
    // Installed last, because the handler reads session_. Each signal gets the same handler, which
    // tells them apart by number.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, &Runner::crashed);
#endif
    replaying_ = replay.has_value();
    return std::nullopt;
}

// An explicit --store wins, then the host's place. If there is none, the store lives in memory and
// the reason goes to `why`, which stays untouched in the other cases; start() takes a filled text
// as the sign that nothing will be kept.
std::string Runner::storePath(std::string* why) const {
    if (!storePath_.empty()) return storePath_;
    std::string reason;
    std::string path = host_.defaultStorePath(game_.appName, reason);
    if (!path.empty()) return path;
    if (why != nullptr) *why = reason;
    return ":memory:";
}

// Plays one frame and returns whether another should follow. Input and scripted presses are queued
// first, then the session advances, then sound and picture follow the new state. Leaving before
// the end of the frame does not count it in frame_.
bool Runner::step() {
    Engine& engine = session_->engine();
    const std::int64_t f = frame_;
    // Tested before anything is played: with --frames 3, frames 0, 1 and 2 run and the call for
    // frame 3 ends the loop.
    if (frames_ && f >= *frames_) return false;
    if (!frontend_->pollInput(*session_)) return false;
    if (!queueScriptedPresses(f)) {
        // Status 3 sets a scripted press without a target apart from bad scene data (1) and bad
        // flags (2).
        status_ = 3;
        return false;
    }
    for (auto& fn : beforeFrame_) fn(engine, f);
    // With --dt the front end's waitFrame is not called, so such a run is not paced by it, even in
    // a window.
    const double dt = dtGiven_ ? dt_ : frontend_->waitFrame();
    // Noted before the advance, because the crash handler adds this frame to the replay and the
    // press would otherwise be lost with it. The delta is capped at kMaxFrameDelta.
    frameNow_ = {static_cast<float>(std::min<double>(dt, kMaxFrameDelta)), engine.nextPress()};
    // A watch keeps to the real time of a window or a page; headless it runs flat out.
    session_->advance(dt, !dtGiven_ && !headless_);
    // After the advance, so the first file written for a stopped run includes the frame in which
    // the stop happened.
    if (stopped_) writeRunReplays();
    for (auto& fn : afterFrame_) fn(engine, f);
    audio_->sync(engine);
    // No output size means that nobody looks at the picture, and composing it is skipped.
    if (const std::optional<FrameOutput> out = frontend_->outputSize())
        frontend_->present(session_->compose(out->size.x, out->size.y, out->surround));
    ++frame_;
    // A replay ends the game once it has played.
    if (replaying_ && !session_->player().busy()) return false;
    if (!engine.quitRequested()) return true;
    if (frontend_->canQuit()) return false;
    // A page cannot close its tab: the game goes on.
    if (!quitSaid_) engine.log("the game asked to quit; it cannot end itself here and goes on");
    // Remembered because a quit request can stay set over many frames, and the log should say this
    // only once.
    quitSaid_ = true;
    return true;
}

// Ends the run in a fixed order: the recorder is closed, replays and dumps are written while the
// session still lives, then the parts are released. The result is the exit status, which a failed
// --record changes to 1.
int Runner::finish() {
    // Cleared before anything is torn down, so a crash from here on does not make the handler read
    // a session that is going away.
    crashingRunner = nullptr;
    // Must precede the writes below, which look at the runs the recorder counts as ended.
    session_->recorder().finish();
    if (stopped_) writeRunReplays();
    // A run that failed, for example through a scripted press, leaves neither record nor dumps.
    // The atExit_ functions are called whatever the status.
    if (status_ == 0 && !recordPath_.empty()) status_ = writeRecord();
    if (status_ == 0) writeDumps();
    for (auto& fn : atExit_) fn(session_->engine());
    // The sound (it plays the library's clips) falls silent before the game ends, and the
    // store closes with the game; the window and the sound device go with the process.
    frontend_->leaveToProcessEnd();
    audio_.reset();
    frontend_.reset();
    // The session goes before the platform, because the session was given a reference to it and
    // the store's notices go through it.
    session_.reset();
    platform_.reset();
    return status_;
}

void Runner::writeDumps() {
    // dumpText knows each of these three kinds, so its result can be used without a test. The
    // output order is fixed and does not follow the flags on the command line.
    for (const auto& [kind, wanted] : {std::pair{"store", dumpStore_}, {"scene", dumpScene_}, {"world", dumpWorld_}}) {
        if (wanted) standardOutput() << *dumpText(kind, session_->engine(), session_->store()) << "\n";
    }
    if (dumpFrame_) {
        const DrawList& frame = session_->lastFrame();
        standardOutput() << jsonLine(dumpFrame(session_->engine(), frame, session_->lastFrameSize())) << "\n";
    }
    standardOutput().flush();
}

// --- Dumps ----------------------------------------------------------------------------

namespace {
nlohmann::ordered_json vec3(Vec3 v) { return nlohmann::ordered_json::array({v.x, v.y, v.z}); }
nlohmann::ordered_json color(Color c) { return nlohmann::ordered_json::array({c.r, c.g, c.b, c.a}); }
}  // namespace

// Uses the plain json type, which sorts its keys, so two stores with the same content print the
// same text whatever order entries() has. The other dumps use ordered_json to keep their fields in
// the order written.
nlohmann::json dumpStore(Store& store) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : store.entries()) {
        if (const auto* i = std::get_if<std::int32_t>(&v)) {
            out[k] = *i;
        } else {
            out[k] = std::get<std::string>(v);
        }
    }
    return out;
}

// Lists what forEachObject visits, inactive objects being told apart by "active". A missing
// template, parent or picture is written as null, while "text", "sprite" and "color" are left out
// altogether for an object without that part.
nlohmann::ordered_json dumpScene(Engine& engine) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    engine.forEachObject([&out](SceneObject& o) {
        nlohmann::ordered_json j;
        j["name"] = o.name();
        j["tag"] = o.tag();
        j["active"] = o.activeInHierarchy();
        j["template"] = o.templateName().empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(o.templateName());
        j["parent"] = o.parent() ? nlohmann::ordered_json(o.parent()->name()) : nlohmann::ordered_json();
        j["position"] = vec3(o.position());
        j["local_position"] = vec3(o.localPosition());
        j["scale"] = vec3(o.localScale());
        j["rotation"] = vec3(o.localEulerAngles());
        if (o.hasText()) j["text"] = o.text().text;
        if (o.hasSprite()) {
            const Sprite& s = o.sprite();
            j["sprite"] = s.picture ? nlohmann::ordered_json(s.picture.picture->name) : nlohmann::ordered_json();
            j["color"] = color(s.color);
        }
        nlohmann::ordered_json behaviours = nlohmann::ordered_json::array();
        for (const auto& b : o.behaviours()) {
            nlohmann::ordered_json fields = nlohmann::ordered_json::object();
            // The fields come from the class description of the behaviour, so one newly described
            // there appears in the dump without a change here.
            for (const FieldInfo& f : b->classInfo().fields)
                fields[f.name] = nlohmann::ordered_json(fieldToJson(*b, f));
            behaviours.push_back({{"class", b->classInfo().name}, {"fields", fields}});
        }
        j["behaviours"] = behaviours;
        out.push_back(std::move(j));
    });
    return out;
}

// Gives one dump as a line of JSON, or nothing for a kind it does not know, so a caller with a
// kind from outside has to test the result.
std::optional<std::string> dumpText(std::string_view kind, Engine& engine, Store& store) {
    if (kind == "store") return jsonLine(dumpStore(store));
    if (kind == "scene") return jsonLine(dumpScene(engine));
    if (kind == "world") return jsonLine(dumpWorld(engine));
    return std::nullopt;
}

nlohmann::ordered_json dumpFrame(Engine& engine, const DrawList& frame, Vec2 size) {
    // Sixteen hex digits and the closing zero. The fingerprint is written as text of fixed width
    // because many JSON readers hold numbers as doubles, which cannot keep all 64 bits.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(frame.fingerprint()));
    nlohmann::ordered_json j;
    j["frames"] = engine.frameCount();
    j["size"] = nlohmann::json::array({size.x, size.y});
    j["fills"] = frame.fills().size();
    j["labels"] = frame.labels().size();
    j["fingerprint"] = hex;
    return j;
}

// Describes the state that belongs to no single object. Only "music" needs a walk over the
// objects.
nlohmann::ordered_json dumpWorld(Engine& engine) {
    nlohmann::ordered_json j;
    j["scene"] = engine.sceneName();
    j["scene_index"] = engine.sceneIndex();
    j["time_scale"] = engine.timeScale();
    j["game_time"] = engine.gameTime();
    const Vec2 g = engine.gravity();
    j["gravity"] = nlohmann::json::array({g.x, g.y});
    j["volume"] = engine.masterVolume();
    nlohmann::ordered_json music = nlohmann::ordered_json::object();
    engine.forEachObject([&](SceneObject& o) {
        // Only sounds playing at this moment count, judged by real time. The object's name is the
        // key, so of two playing objects with one name the later one visited remains.
        if (o.hasAudio() && o.audio().isPlaying(engine.realTime()) && o.audio().clip)
            music[o.name()] = o.audio().clip.clip->name;
    });
    j["music"] = music;
    return j;
}

}  // namespace engine
