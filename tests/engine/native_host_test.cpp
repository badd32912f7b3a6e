// The desktop's host: where the store lives when no --store names it.
#include "engine/runner/NativeHost.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks which folder the host picks for the store under different environments. The fixture saves
// XDG_DATA_HOME and HOME before each test and puts them back afterwards, so tests may change both
// freely. The lookup for a user without a password entry runs in a forked child, which reports
// through its exit status.
class StorePath : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"XDG_DATA_HOME", "HOME"}) {
            const char* now = std::getenv(v);
            // Copied into a string because a later setenv may invalidate getenv's pointer; nullopt
            // keeps "unset" apart from "set but empty".
            saved_.emplace_back(v, now ? std::optional<std::string>(now) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    std::string path() {
        // Cleared so that the reason checked afterwards comes from this call alone.
        why_.clear();
        return host_.defaultStorePath("flipwall", why_);
    }
    engine::NativeHost host_;
    std::string why_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StorePath, FollowsXdgThenHomeThenThePasswordDatabase) {
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    setenv("HOME", "/home/ada", 1);
    EXPECT_EQ(path(), "/data/xdg/flipwall/store.sqlite");
    // A relative or empty XDG_DATA_HOME is passed over, and HOME decides.
    for (const char* xdg : {"relative/xdg", ""}) {
        setenv("XDG_DATA_HOME", xdg, 1);
        EXPECT_EQ(path(), "/home/ada/.local/share/flipwall/store.sqlite") << xdg;
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(path(), "/home/ada/.local/share/flipwall/store.sqlite");
    // Without a usable HOME the user's home comes from the password database: the same store
    // whatever folder the game starts in.
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    // Copied at once: getpwuid's record may be overwritten by the next lookup.
    const std::string fromDatabase = std::string(me->pw_dir) + "/.local/share/flipwall/store.sqlite";
    for (const char* home : {"", ".", "relative"}) {
        setenv("HOME", home, 1);
        EXPECT_EQ(path(), fromDatabase) << home;
    }
    unsetenv("HOME");
    EXPECT_EQ(path(), fromDatabase);
    EXPECT_EQ(why_, "");
}

TEST_F(StorePath, AUserTheDatabaseDoesNotKnowHasNone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user the password database does not know";
    constexpr uid_t kUnknown = 54321;
    if (getpwuid(kUnknown) != nullptr) GTEST_SKIP() << "user " << kUnknown << " exists here";
    // Root given up with setuid can't be regained, so only the child changes user.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        // The group goes first, since setgid would fail once root is gone. Status 3 marks a failed
        // switch, 1 a wrong answer.
        if (setgid(kUnknown) != 0 || setuid(kUnknown) != 0) _exit(3);
        const std::string p = path();
        _exit(p.empty() && why_ == "HOME is not set and the password database gives no home folder for user 54321" ? 0
                                                                                                                   : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, not a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
