// The home-screen icon, painted from the shipped scene data: the hero in the middle in its own
// colours, the walls at the sides in the first level's wall colour, the maskable one inside
// the launcher's safe circle; scene data without what it needs is named.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/data/SceneData.h"
#include "engine/runner/NativeHost.h"
#include "game/Icon.h"
#include "run/Register.h"
#include "tests/support/PlayedGame.h"

namespace {

// The game's classes and shipped scenes (no engine: the icons are painted from the data).
struct Shipped {
    engine::GameParts parts;
    const engine::SceneLibrary* library;
    Shipped() {
        engine::NativeHost host;
        std::vector<engine::Problem> problems;
        const engine::GameDefinition game = testing_support::shippedGame();
        parts = engine::loadGameParts(game, host, game.scenesDir, problems);
        for (const auto& p : problems) ADD_FAILURE() << p.text();
        library = parts.library.get();
    }
};

engine::Color at(const engine::Pixels& px, int x, int y) {
    const std::uint32_t v = px.at(x, y);
    return {static_cast<float>((v >> 16) & 255) / 255, static_cast<float>((v >> 8) & 255) / 255,
            static_cast<float>(v & 255) / 255, 1};
}
bool near(engine::Color a, engine::Color b, float tolerance = 0.02f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance;
}

TEST(Icon, HeroOneInTheMiddleBetweenTheFirstLevelsWallsAndTheMaskableOneInsideTheSafeCircle) {
    Shipped s;
    const game::IconLook look = game::iconLook(*s.library);
    ASSERT_TRUE(look.hero && look.wallPicture);
    // The hero's face (the smallest of its big discs) shows at the middle of every icon.
    const engine::PictureShape* face = nullptr;
    for (const auto& sh : look.hero->shapes) {
        if (sh.kind == engine::PictureShape::Kind::Circle && (!face || sh.radius < face->radius) && sh.radius > 0.3f)
            face = &sh;
    }
    ASSERT_TRUE(face);
    for (const auto& [size, maskable] : {std::pair{192, false}, {512, false}, {512, true}, {180, true}}) {
        SCOPED_TRACE(testing::Message() << size << (maskable ? " maskable" : ""));
        const engine::Pixels px = game::paintIcon(look, size, maskable);
        ASSERT_EQ(px.width, size);
        ASSERT_EQ(px.height, size);
        EXPECT_TRUE(near(at(px, size / 2, size * 56 / 100), face->color.clamped()));
        // The sides are wall, tinted by the first level's wall colour: never the corridor's.
        for (int x : {2, size - 3}) {
            const engine::Color c = at(px, x, size / 3);
            EXPECT_LE(c.r, look.wall.r + 0.02f);
            EXPECT_LE(c.b, look.wall.b + 0.02f);
            EXPECT_FALSE(near(c, look.background, 0.05f));
        }
        if (!maskable) continue;
        // Everything but the background and the walls keeps within 40 % of the size from the middle.
        const engine::Color corner = at(px, size / 2, 1);
        for (int y = 0; y < size; y += 3) {
            for (int x = size / 5; x < size * 4 / 5; x += 3) {
                const float dx = static_cast<float>(x) - size / 2.0f, dy = static_cast<float>(y) - size / 2.0f;
                if (std::hypot(dx, dy) <= size * 0.4f) continue;
                const engine::Color c = at(px, x, y);
                EXPECT_LT(std::fabs(c.r - corner.r) + std::fabs(c.g - corner.g) + std::fabs(c.b - corner.b), 0.4f)
                    << "outside the safe circle at " << x << "," << y;
            }
        }
    }
}

TEST(Icon, SceneDataWithoutWhatTheIconShowsIsNamed) {
    engine::Registry registry;
    run::registerBehaviours(registry);
    using nlohmann::json;
    const json camera = {{"name", "Main Camera"}, {"camera", {{"main", true}}}};
    const json colours = {{"class", "ColorMainGenerate"}, {"fields", json::object()}};
    const std::vector<std::pair<std::vector<std::pair<std::string, json>>, std::string>> cases = {
        {{{"menu", {{"objects", {camera}}}}}, "no scene \"1\""},
        {{{"1", {{"objects", {camera}}}}, {"menu", {{"objects", {camera}}}}}, "has no ColorMainGenerate"},
        {{{"1", {{"objects", {{{"name", "Main Camera"}, {"camera", {{"main", true}}}, {"behaviours", {colours}}}}}}},
          {"menu", {{"objects", {camera}}}}},
         "has no hero (Control)"},
    };
    for (const auto& [scenes, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> names;
        for (const auto& sc : scenes) names.push_back(sc.first);
        std::vector<engine::Problem> problems;
        auto library =
            engine::SceneLibrary::fromJson(names, scenes, {}, json::object(), json::object(), registry, problems);
        try {
            game::iconLook(*library);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
