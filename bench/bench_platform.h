#pragma once
// The platform the benchmarks run on: a phone-sized screen, English, and nothing said or
// opened anywhere (a log kept in memory would grow over millions of frames).
#include <string>
#include <string_view>

#include "engine/core/Engine.h"

namespace bench {

class BenchPlatform : public engine::Platform {
public:
    void log(std::string_view) override {}
    bool keepsLog() const override { return false; }
    void openLink(std::string_view) override {}
    std::string systemLanguage() override { return "English"; }
    engine::DateTime startDateTime() override { return {}; }
    engine::Vec2 screenSize() override { return {450, 800}; }
};

}  // namespace bench
