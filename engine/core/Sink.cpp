#include "engine/core/Sink.h"

#include <charconv>

namespace engine {

namespace {

// stdout or stderr, as C's stdio buffers them (std::cout and std::cerr share those buffers,
// so lines written either way stay in order).
class StdioSink final : public Sink {
public:
    explicit StdioSink(std::FILE* f) : file_(f) {}
    void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), file_); }
    void flush() override { std::fflush(file_); }

private:
    std::FILE* file_;
};

}  // namespace

Sink& Sink::operator<<(double d) {
    // "%g" is what an ostream shows by default: six significant digits.
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%g", d);
    if (n > 0) write(std::string_view(buf, static_cast<std::size_t>(n)));
    return *this;
}

void Sink::writeSigned(long long n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void Sink::writeUnsigned(unsigned long long n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    write(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

FileSink::FileSink(const std::string& path, bool append) : file_(std::fopen(path.c_str(), append ? "ab" : "wb")) {}

FileSink::~FileSink() {
    if (file_) std::fclose(file_);
}

void FileSink::write(std::string_view text) {
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

void FileSink::flush() {
    if (file_ && std::fflush(file_) != 0) failed_ = true;
}

Sink& standardOutput() {
    static StdioSink out(stdout);
    return out;
}

Sink& standardError() {
    static StdioSink err(stderr);
    return err;
}

}  // namespace engine
