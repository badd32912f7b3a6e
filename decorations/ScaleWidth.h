#pragma once
// A wall piece that widens from a sliver to its full width once the hero comes near.
#include "engine/core/Behaviour.h"

namespace decorations {

class ScaleWidth : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<ScaleWidth>& c);
    void awake() override;
    void start() override;
    void update() override;

private:
    engine::Ref hero;
};

}  // namespace decorations
