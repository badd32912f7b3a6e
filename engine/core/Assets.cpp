#include "engine/core/Assets.h"

namespace engine {

const Picture* Assets::picture(std::string_view name) const {
    auto it = pictures.find(name);
    return it == pictures.end() ? nullptr : &it->second;
}

const Clip* Assets::clip(std::string_view name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : &it->second;
}

}  // namespace engine
