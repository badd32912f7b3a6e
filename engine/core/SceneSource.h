#pragma once
// Where the engine's scenes come from: the build list (index <-> name), the objects of a
// scene built and ready to be registered, and the pictures and clips they use. The engine
// knows scenes only through this interface; the data wing's scene files are one source
// (engine/data/SceneData.h), tests make others.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/SceneObject.h"

namespace engine {

// A mistake in scene data, named by file, object path and field.
struct Problem {
    std::string file;
    std::string object;  // path from the file's top level, "a/b"; empty for the file itself
    std::string field;   // "behaviours[0].Elements[3]", "sprite.picture", ...; may be empty
    std::string message;
    std::string text() const;  // "file: object: field: message"
};

class SceneSource {
public:
    virtual ~SceneSource() = default;

    virtual int sceneCount() const = 0;
    // -1 when no scene has that name.
    virtual int indexOf(std::string_view name) const = 0;
    virtual const std::string& nameOf(int index) const = 0;

    // Builds the objects of scene `index`: every object made, its parts and fields set and
    // its references resolved; no behaviour has been created (awake) yet and nothing is
    // registered with an engine. Problems of the data are appended.
    virtual std::vector<std::shared_ptr<SceneObject>> buildScene(int index, std::vector<Problem>& problems) const = 0;

    // The pictures and clips the scenes' objects point at; they live as long as the source.
    virtual const Assets& assets() const = 0;
};

}  // namespace engine
