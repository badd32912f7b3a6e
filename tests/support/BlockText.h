#pragma once
// A stand-in font for the software painter where no real one is loaded: each character a
// solid block 0.6 em wide and one em tall (more to blend than letters would be).
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "engine/draw/FramePainter.h"

namespace testing_support {

class BlockText : public engine::TextMasks {
public:
    const engine::Mask* line(std::string_view text, int px) override {
        auto& m = masks_[{std::string(text), px}];
        if (m.data.empty()) {
            m.width = static_cast<int>(static_cast<float>(text.size()) * 0.6f * static_cast<float>(px));
            m.height = px;
            m.data.assign(static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height), 255);
        }
        return &m;
    }

private:
    std::map<std::pair<std::string, int>, engine::Mask> masks_;
};

}  // namespace testing_support
