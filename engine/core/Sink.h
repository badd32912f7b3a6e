#pragma once
// Where messages go: a tiny output sink that the engine and the game write their messages,
// dumps and files to, in place of std::ostream, so that no build needs the stream and locale
// machinery for them (the browser build carries none). It takes text, characters, whole
// numbers and, as an ostream shows them by default, floating-point numbers (six significant
// digits).
//
// standardOutput() and standardError() write to the process's stdout and stderr through C's
// stdio (in the browser: the console); StringSink keeps the text (tests, messages put
// together first); FileSink writes a file. The two standard sinks live as long as the process.
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() {}

    Sink& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
    Sink& operator<<(const char* text) { return *this << std::string_view(text); }
    Sink& operator<<(const std::string& text) { return *this << std::string_view(text); }
    Sink& operator<<(char c) { return *this << std::string_view(&c, 1); }
    // Whole numbers in decimal; bool and the other character types are left out on purpose.
    template <class N, std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, bool> && !std::is_same_v<N, char> &&
                                            !std::is_same_v<N, signed char> && !std::is_same_v<N, unsigned char>,
                                        int> = 0>
    Sink& operator<<(N n) {
        if constexpr (std::is_signed_v<N>) {
            writeSigned(static_cast<long long>(n));
        } else {
            writeUnsigned(static_cast<unsigned long long>(n));
        }
        return *this;
    }
    Sink& operator<<(double d);

private:
    void writeSigned(long long n);
    void writeUnsigned(unsigned long long n);
};

// The text written, kept in memory.
class StringSink final : public Sink {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// A file opened for writing (emptied first, or appended to), or not: good() says which. Closed
// with the sink.
class FileSink final : public Sink {
public:
    explicit FileSink(const std::string& path, bool append = false);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool good() const { return file_ != nullptr && !failed_; }
    void write(std::string_view text) override;
    void flush() override;

private:
    std::FILE* file_;
    bool failed_ = false;
};

Sink& standardOutput();
Sink& standardError();

}  // namespace engine
