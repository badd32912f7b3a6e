// Fuzz target: any bytes as a shared replay, read as its binary form, as its text code (what a
// #run= link or a --replay argument brings) and as the body of a binary form with a sound check
// put after it (a damaged replay almost never passes its check; a hostile one always can). A bad
// one must end in one ReplayError of one line; a good one must read back the same after it is
// written again in either form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/replay/Replay.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void readAs(std::string_view input, engine::Replay (*read)(std::string_view)) {
    engine::Replay replay;
    try {
        replay = read(input);
    } catch (const engine::ReplayError& e) {
        const std::string line = e.what();
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos)
            fail("a replay error is not one line: " + line);
        return;
    }
    if (replay.frames() < 1 || replay.frames() > engine::ReplayLimits::kMaxFrames)
        fail("a replay read with bad frames");
    if (!(engine::decode(engine::encode(replay)) == replay)) fail("a replay reads back otherwise from its bytes");
    if (!(engine::fromCode(engine::toCode(replay)) == replay)) fail("a replay reads back otherwise from its code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    readAs(input, engine::decode);
    readAs(input, engine::fromCode);
    std::string checked(input);
    const std::uint32_t check = engine::replayChecksum(checked);
    for (int i = 0; i < 4; ++i) checked.push_back(static_cast<char>(check >> (8 * i)));
    readAs(checked, engine::decode);
    return 0;
}
