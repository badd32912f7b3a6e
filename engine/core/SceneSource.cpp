#include "engine/core/SceneSource.h"

#include "engine/core/Format.h"

namespace engine {

std::string Problem::text() const {
    // Empty parts (a problem of a whole file has no object or field) are left out. Names come
    // from the data: a control character in one cannot start a line of its own.
    std::string s = file;
    if (!object.empty()) s += ": " + object;
    if (!field.empty()) s += ": " + field;
    return withControlsEscaped(s + ": " + message);
}

}  // namespace engine
