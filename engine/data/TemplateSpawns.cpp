// The check that no template spawns itself without end: a template whose behaviours spawn
// (from their creation or frame calls, see ClassBuilder::spawnedField) a template that leads
// back to it, directly or through others, would fill memory with copies.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/data/SceneData.h"

namespace engine {

namespace {

// One template that a template's object spawns on its own: where, and which.
struct SpawnEdge {
    std::string object;  // path from the template's root
    std::string field;   // "behaviours[0].spawns"
    std::string spawned;
};

// The templates that `o` and its descendants spawn on their own, appended to `edges`.
void addSpawnEdges(const SceneObject& o, const std::string& path,
                   const std::map<const SceneObject*, std::string>& names, std::vector<SpawnEdge>& edges) {
    for (std::size_t i = 0; i < o.behaviours().size(); ++i) {
        Behaviour& b = *o.behaviours()[i];
        for (const FieldInfo& f : b.classInfo().fields) {
            if (!f.spawnedUnasked) continue;
            std::vector<Template> values;
            if (f.array) {
                values = *static_cast<std::vector<Template>*>(f.address(b));
            } else {
                values.push_back(*static_cast<Template*>(f.address(b)));
            }
            for (const Template& t : values) {
                auto it = names.find(t.get());
                if (it != names.end())
                    edges.push_back({path, "behaviours[" + std::to_string(i) + "]." + f.name, it->second});
            }
        }
    }
    for (const auto& child : o.children()) addSpawnEdges(*child, path + "/" + child->name(), names, edges);
}

std::vector<SpawnEdge> spawnEdges(const SceneObject& root, const std::map<const SceneObject*, std::string>& names) {
    std::vector<SpawnEdge> edges;
    addSpawnEdges(root, root.name(), names, edges);
    return edges;
}

}  // namespace

void checkTemplateSpawns(const SceneLibrary& library, std::vector<Problem>& problems) {
    std::map<const SceneObject*, std::string> names;
    for (const std::string& n : library.templateNames()) names[library.templ(n).get()] = n;
    std::map<std::string, std::vector<SpawnEdge>> edges;
    for (const auto& [root, name] : names) edges[name] = spawnEdges(*root, names);

    // For each template, the shortest way back to itself, if there is one (breadth first).
    for (const auto& [start, out] : edges) {
        std::map<std::string, std::string> cameFrom;  // template -> the one that spawns it
        std::vector<std::string> frontier = {start};
        bool back = false;
        while (!frontier.empty() && !back) {
            std::vector<std::string> next;
            for (const std::string& t : frontier) {
                for (const SpawnEdge& e : edges[t]) {
                    if (e.spawned == start) {
                        cameFrom[start] = t;
                        back = true;
                        break;
                    }
                    if (cameFrom.emplace(e.spawned, t).second) next.push_back(e.spawned);
                }
                if (back) break;
            }
            frontier = std::move(next);
        }
        if (!back) continue;
        // The loop as "A -> B -> A", and the field of `start` where it begins.
        std::vector<std::string> loop = {start};
        for (std::string t = cameFrom[start]; t != start; t = cameFrom[t]) loop.push_back(t);
        loop.push_back(start);
        std::reverse(loop.begin() + 1, loop.end() - 1);
        std::string way;
        for (const std::string& t : loop) way += (way.empty() ? "" : " -> ") + t;
        const std::string first = loop[1];
        const auto edge = std::find_if(out.begin(), out.end(), [&](const SpawnEdge& e) { return e.spawned == first; });
        problems.push_back({"templates/" + start + ".json", edge->object, edge->field,
                            "spawns itself without end from its creation or frame calls (" + way + ")"});
    }
}

}  // namespace engine
