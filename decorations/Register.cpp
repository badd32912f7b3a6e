#include "foundation/Game.h"

namespace decorations {

void registerBehaviours(engine::Registry&) {}

}  // namespace decorations
