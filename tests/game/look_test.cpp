// How the shipped scenes look, measured on the frame they draw: a shade dims the menu's labels
// as it dims its shapes, the run's display of coins, progress and buttons stays above
// everything the run spawns, and the hero bought in the shop is the hero that flies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/SceneData.h"
#include "engine/draw/FramePainter.h"
#include "foundation/Keys.h"
#include "game/Game.h"
#include "tests/support/BlockText.h"
#include "tests/support/EngineFixture.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;
const std::string kScenes = FLIPWALL_SOURCE_DIR "/scenes";

// The game over its own scene data, headless, one scene loaded.
struct ShippedGame {
    testing_support::TestPlatform platform;
    std::unique_ptr<engine::Store> store = engine::makeMemoryStore();
    engine::Registry registry;
    std::unique_ptr<engine::SceneLibrary> library;
    std::unique_ptr<engine::Engine> engine;

    explicit ShippedGame(const std::string& scene) {
        game::definition(kScenes, "").registerBehaviours(registry);
        std::vector<engine::Problem> problems;
        library = engine::SceneLibrary::load(kScenes, registry, problems);
        for (const auto& p : problems) ADD_FAILURE() << p.text();
        store->setInt(keys::first, 1);
        store->setInt(keys::lvl_type, 1);
        store->setInt(keys::lvl_cur, 1);
        engine = std::make_unique<engine::Engine>(platform, *store, registry, *library, 3);
        engine->loadScene(scene);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60);
    }
};

TEST(Look, TheMenuShadeDimsEveryLabelAsItDimsTheShapesAroundIt) {
    ShippedGame g("menu");
    g.frames(120);  // past the opening flash
    engine::Ref shade = g.engine->find("bg_sdw");
    ASSERT_TRUE(shade);
    testing_support::BlockText text;
    engine::FramePainter painter{text};
    engine::DrawList list;
    auto paintWith = [&](float alpha) {
        (*shade).sprite().color.a = alpha;
        list.build(*g.engine, 450, 800);
        painter.forget();
        painter.paint(list, 450, 800);
        return painter.pixels();
    };
    const engine::Pixels lit = paintWith(0);
    ASSERT_GT(list.labels().size(), 5u) << "the main panel's labels are on screen";
    for (float alpha : {1.0f / 3, 2.0f / 3}) {
        SCOPED_TRACE(alpha);
        const engine::Pixels dim = paintWith(alpha);
        // Every pixel, on a label or not, keeps the same share of its light.
        int worst = 0;
        for (std::size_t i = 0; i < lit.data.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                const int l = static_cast<int>(lit.data[i] >> shift & 0xff);
                const int d = static_cast<int>(dim.data[i] >> shift & 0xff);
                worst = std::max(worst, std::abs(d - static_cast<int>(std::lround(l * (1 - alpha)))));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(Look, EveryHeroFliesThePictureItsShopCardShows) {
    ShippedGame g("menu");
    g.frames(2);
    std::vector<const engine::Picture*> cards;
    for (int n = 1;; ++n) {
        engine::Ref button = g.engine->find(std::to_string(n));
        if (!button) break;
        const engine::SceneObject* icon = nullptr;
        for (const auto& c : (*button).children()) {
            if (c->name() == "icon") icon = c.get();
        }
        ASSERT_NE(icon, nullptr) << "hero button " << n;
        cards.push_back(const_cast<engine::SceneObject*>(icon)->sprite().picture.picture);
    }
    ASSERT_EQ(cards.size(), 8u);
    for (const char* scene : {"1", "timelaps"}) {
        for (std::size_t n = 1; n <= cards.size(); ++n) {
            SCOPED_TRACE(std::string(scene) + ", hero " + std::to_string(n));
            g.store->setInt(keys::CurrentHero, static_cast<int>(n));
            g.engine->loadScene(scene);
            g.frames(2);  // loaded at the end of the first, started in the second
            EXPECT_EQ((*g.engine->find("hero")).sprite().picture.picture, cards[n - 1]);
            EXPECT_EQ((*g.engine->find("Trail_hero")).trail().texture.picture, cards[n - 1]);
        }
    }
}

// The highest draw order of any sprite, trail or label in an object tree of scene data.
int topOrder(const json& o) {
    int top = std::numeric_limits<int>::min();
    for (const char* part : {"sprite", "trail", "text"}) {
        if (o.contains(part)) top = std::max(top, o[part].value("order", 0));
    }
    for (const auto& c : o.value("children", json::array())) top = std::max(top, topOrder(c));
    return top;
}

TEST(Look, TheRunsCoinsProgressAndButtonsStayAboveTheBannerAndEveryEffect) {
    int spawned = std::numeric_limits<int>::min();
    for (const auto& e : fs::directory_iterator(kScenes + "/templates")) {
        if (e.path().filename().string().rfind("Menu", 0) == 0) continue;
        std::ifstream in(e.path());
        spawned = std::max(spawned, topOrder(json::parse(in)));
    }
    for (const char* scene : {"1.json", "timelaps.json"}) {
        SCOPED_TRACE(scene);
        std::ifstream in(kScenes + "/" + scene);
        const json doc = json::parse(in);
        int lowestHud = std::numeric_limits<int>::max(), rest = std::numeric_limits<int>::min();
        for (const auto& o : doc["objects"]) {
            for (const auto& c : o.value("children", json::array())) {
                const std::string name = c.value("name", "");
                if (name == "GoldIco" || name == "TextGold" || name == "lvl_progress" || name == "besttime_text" ||
                    name == "b_stop" || name == "b_pause") {
                    lowestHud = std::min(lowestHud, topOrder(c));
                } else {
                    rest = std::max(rest, topOrder(c));
                }
            }
            if (o.value("name", "") != "Main Camera") rest = std::max(rest, topOrder(o));
        }
        EXPECT_GT(lowestHud, spawned) << "over the banner, the lasers and the effects";
        EXPECT_GT(lowestHud, rest);
    }
}

}  // namespace
