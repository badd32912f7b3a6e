// --stats-csv and --stats-every through the game binary: the rows the soak reads.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RunGame.h"

namespace {

// Splits on plain commas and knows no quoting. A file that cannot be opened gives no rows, so the
// caller has to check the row count before it indexes.
std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(HardeningStats, ARowEveryNFramesOfTheRunScene) {
    char path[] = "/tmp/flipwall-stats-XXXXXX";
    // mkstemp replaces the X's in place and creates the file; only the path is needed, as the game
    // opens it itself.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const auto run =
        testing_support::runGame({"--store", ":memory:", "--autoplay", "--scene", "1", "--set", "lvl_type=1",
                                  "--frames", "601", "--stats-every", "300", "--stats-csv", path});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto rows = readCsv(path);
    // The rows are in memory by now, so the file is removed before an assertion can leave the test
    // early.
    std::remove(path);
    ASSERT_EQ(rows.size(), 4u);  // the header, frames 0, 300 and 600
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frame", "game_time", "scene", "objects", "bodies", "rss_kb"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 6u);
        EXPECT_EQ(std::stoll(rows[i][0]), 300 * static_cast<long long>(i - 1));
        // The time includes the row's own frame: frame 300 reads 301 / 60, about 5.017. The
        // tolerance of 0.01 is less than one frame, so being a frame off fails.
        EXPECT_NEAR(std::stod(rows[i][1]), (300.0 * (i - 1) + 1) / 60, 0.01);
        EXPECT_GT(std::stoi(rows[i][5]), 1000) << "resident memory in KiB";
    }
    // Once the run scene is up: its objects and the hero's and the walls' bodies.
    EXPECT_EQ(rows[2][2], "1");
    EXPECT_GT(std::stoi(rows[2][3]), 20);
    EXPECT_GT(std::stoi(rows[2][4]), 2);
}

}  // namespace
