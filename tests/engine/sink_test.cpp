// engine::Sink takes the place of std::ostream for every message: what it writes must be
// byte for byte what an ostream wrote, and a file sink must say when it cannot write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "engine/core/Sink.h"

namespace {

// Sends one value through both streams between brackets, so a stray blank or a lost character next
// to the value also makes the texts differ.
template <class T>
void expectAsOstream(const T& value) {
    engine::StringSink sink;
    std::ostringstream stream;
    sink << "[" << value << "]";
    stream << "[" << value << "]";
    EXPECT_EQ(sink.str(), stream.str());
}

TEST(Sink, WritesWhatAnOstreamWritesByDefault) {
    // The smallest long long has no positive counterpart, so code that negates a number before
    // printing its digits would overflow on it.
    for (long long n : {0LL, 7LL, -1LL, 1234567890123LL, std::numeric_limits<long long>::min(),
                        std::numeric_limits<long long>::max()})
        expectAsOstream(n);
    expectAsOstream(std::numeric_limits<std::uint64_t>::max());
    expectAsOstream(static_cast<std::size_t>(42));
    expectAsOstream(static_cast<short>(-300));
    expectAsOstream(std::numeric_limits<int>::min());
    // An ostream prints a double with six significant digits and drops trailing zeros:
    // 60.016666666 becomes 60.0167, 123456.0 stays 123456 and 1234567.0 becomes 1.23457e+06.
    for (double d : {0.0, -0.0, 0.1, 1.5, 60.016666666, 123456.0, 1234567.0, 1e-5, -2.5e10, 1e300,
                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        expectAsOstream(d);
    expectAsOstream(0.1f);
    expectAsOstream(16.6667f);
    expectAsOstream('x');
    expectAsOstream("text");
    expectAsOstream(std::string("a string\nwith a line break"));
    expectAsOstream(std::string_view("a view"));
}

TEST(Sink, FileSinkWritesOrAppendsAndTellsWhenItCannot) {
    const std::string path = testing::TempDir() + "sink_test.txt";
    {
        engine::FileSink f(path);
        ASSERT_TRUE(f.good());
        f << "first " << 1 << "\n";
    }
    {
        // Passing true appends. Without it this sink would empty the file and the first line would
        // be gone from the text compared below.
        engine::FileSink f(path, true);
        f << "second " << 2.5 << "\n";
        f.flush();
        EXPECT_TRUE(f.good());
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first 1\nsecond 2.5\n");
    {
        engine::FileSink f(path);  // emptied again
    }
    std::ifstream again(path);
    // The file still exists but holds no bytes, so the first peek is already at its end.
    EXPECT_EQ(again.peek(), std::char_traits<char>::eof());
    std::remove(path.c_str());

    // The parent folder does not exist, so the file cannot be created.
    engine::FileSink nowhere(testing::TempDir() + "no-such-folder/sink_test.txt");
    EXPECT_FALSE(nowhere.good());
    nowhere << "lost\n";  // harmless
    nowhere.flush();
    EXPECT_FALSE(nowhere.good());
}

}  // namespace
