// The game started with less address space than it needs, through the real binary: whatever
// gives out first (the loader, an allocation, a thread), it ends with one line and status 1
// (or the loader's own 127), never a crash, and the store file is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunGame.h"
#include "tests/support/StoreFile.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::readBytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(LowMemory, EndsWithOneLineAndLeavesTheStoreAsItWas) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory needs far more address space than the game";
    testing_support::TempDir dir{"flipwall-low-memory"};
    ASSERT_TRUE(dir.made()) << dir.error();
    const std::string store = dir.path() + "/store.sqlite";
    ASSERT_EQ(testing_support::runGame({"--store", store, "--set", "gold=1000", "--frames", "2"}).status, 0);
    const std::string bytes = readBytes(store);

    int endedByUs = 0, played = 0;
    for (int mb = 20; mb <= 64; mb += 2) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        const auto run =
            testing_support::runCommand("ulimit -v " + std::to_string(mb * 1024) + "; exec " +
                                        testing_support::gameCommand({"--store", store, "--frames", "30"}));
        if (run.status == 127) continue;  // the loader could not map a library: before the game
        // A library's own start-up (GLib's, before main) gave up on an allocation: also before
        // the game, and where the limit falls depends only on how large the binaries are.
        if (run.stderrText.rfind("GLib", 0) == 0 && run.stderrText.find("Aborting") != std::string::npos) continue;
        if (run.status == 0) {
            ++played;
            continue;
        }
        ASSERT_EQ(run.status, 1) << run.stderrText;
        EXPECT_EQ(run.stderrText.rfind("flipwall: out of memory", 0), 0u) << run.stderrText;
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
        EXPECT_TRUE(readBytes(store) == bytes) << "the store changed";
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
        ++endedByUs;
    }
    EXPECT_GT(endedByUs, 0) << "no limit tried made the game run short of memory";
    EXPECT_GT(played, 0) << "no limit tried let the game run";
}

}  // namespace
