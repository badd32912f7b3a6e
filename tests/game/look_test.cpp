// How the shipped scenes look, measured on the frame they draw and on the scene data: a shade
// dims the menu's labels as it dims its shapes, a floating coin stands before its amount, the
// run's display of coins, progress and buttons stays above everything the run spawns, the hero
// bought in the shop is the hero that flies, and whatever kills or pays, and the hero, stands
// out from every level's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/SceneData.h"
#include "engine/draw/FramePainter.h"
#include "foundation/Keys.h"
#include "game/Game.h"
#include "harness/Bot.h"
#include "run/Control.h"
#include "run/LaserGeneration.h"
#include "run/LevelColors.h"
#include "run/TrackElements.h"
#include "tests/support/BlockText.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PlayedGame.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;
const std::string kScenes = FLIPWALL_SOURCE_DIR "/scenes";

using testing_support::PlayedGame;

TEST(Look, TheMenuShadeDimsEveryLabelAsItDimsTheShapesAroundIt) {
    PlayedGame g({.scene = "menu", .seed = 3});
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

// The coin that floats up with the gift's 50 and with the coins a hero still needs stands
// before the amount: over it, it hid half the first digit ("50" read "150").
TEST(Look, TheFloatingCoinStandsBeforeTheAmountItCarries) {
    const engine::Color coin{1.0f, 0.75f, 0.15f, 1};  // the coin's rim
    struct Case {
        const char* panelButton;  // pressed first, to open a panel; "" for none
        const char* pressed;
        std::string amount;
    };
    // 7 coins, so that no other label reads as the amount does.
    const std::vector<Case> cases = {{"", "daily_bonus", "50"}, {"shop", "4", "393 more"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        PlayedGame g({.scene = "menu", .seed = 3, .ints = {{keys::first, 1}, {keys::gold, 7}}});
        auto press = [&](const char* name) {
            const std::optional<engine::Vec2> at = g.game.session().screenPointOf(name);
            ASSERT_TRUE(at) << name << " is on screen";
            g.game.session().press(*at);
        };
        g.frames(60);
        if (*c.panelButton) {
            press(c.panelButton);
            g.frames(90);  // the panel slides in
        }
        press(c.pressed);
        g.frames(20);  // the press's feedback, then the amount on its way up
        engine::DrawList list;
        list.build(*g.engine, 450, 800);
        const auto label = std::find_if(list.labels().begin(), list.labels().end(),
                                        [&](const engine::DrawList::Label& l) { return l.text == c.amount; });
        ASSERT_NE(label, list.labels().end()) << "the amount floats up";
        ASSERT_EQ(label->anchor, engine::TextLabel::Anchor::Left);
        // The coin's rim on the amount's line: wholly before the amount's first letter.
        float coinLeft = std::numeric_limits<float>::max(), coinRight = std::numeric_limits<float>::lowest();
        for (const engine::DrawList::Fill& f : list.fills()) {
            if (std::fabs(f.color.r - coin.r) > 0.01f || std::fabs(f.color.g - coin.g) > 0.01f ||
                std::fabs(f.color.b - coin.b) > 0.01f)
                continue;
            for (std::uint32_t i = f.first; i < f.first + f.count; ++i) {
                const engine::Vec2 p = list.points()[i];
                if (std::fabs(p.y - label->at.y) > label->px) continue;
                coinLeft = std::min(coinLeft, p.x);
                coinRight = std::max(coinRight, p.x);
            }
        }
        ASSERT_LT(coinLeft, coinRight) << "the coin floats up with it";
        EXPECT_LE(coinRight, label->at.x) << "the coin ends before the amount begins";
    }
}

TEST(Look, EveryHeroFliesThePictureItsShopCardShows) {
    PlayedGame g({.scene = "menu", .seed = 3});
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

TEST(Look, EveryHeroIsDrawnAtLeast36GamePixelsAcross) {
    PlayedGame g({.scene = "menu", .seed = 3});
    testing_support::BlockText text;
    engine::DrawList list;
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("hero " + std::to_string(n));
        g.store->setInt(keys::CurrentHero, n);
        g.engine->loadScene("1");
        g.frames(2);  // started: the picture chosen and the normal size (0.45) set
        (*g.engine->find("Trail_hero")).setActive(false);
        engine::SceneObject& hero = *g.engine->find("hero");
        auto paint = [&](bool shown) {
            hero.setActive(shown);
            list.build(*g.engine, 450, 800);
            engine::FramePainter painter{text};
            painter.paint(list, 450, 800);
            return painter.pixels();
        };
        const engine::Pixels with = paint(true), without = paint(false);
        int x0 = 450, x1 = -1, y0 = 800, y1 = -1;
        for (int y = 0; y < 800; ++y) {
            for (int x = 0; x < 450; ++x) {
                if (with.at(x, y) == without.at(x, y)) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
        EXPECT_GE(x1 - x0 + 1, 36);
        EXPECT_GE(y1 - y0 + 1, 36);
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

// --- Nothing over what the player watches ------------------------------------------------

// An object's box in world units: its sprite's size scaled up its parent chain (no rotation).
struct Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
Box boxOf(engine::SceneObject& o) {
    float sx = std::abs(o.sprite().width), sy = std::abs(o.sprite().height);
    for (const engine::SceneObject* p = &o; p; p = p->parent()) {
        sx *= std::abs(p->localScale().x);
        sy *= std::abs(p->localScale().y);
    }
    const engine::Vec3 c = o.position();
    return {c.x - sx / 2, c.y - sy / 2, c.x + sx / 2, c.y + sy / 2};
}

// The level banner shows below the hero, where the hazards have gone by, and is gone before the
// next come down that far; the lasers, still firing at a level-up, are drawn over it. Over the
// bot's runs from several levels (each start announced) and the level-ups they live through, it
// never lies over a hazard or the hero. The level's
// coin, which shrinks where the hero is, is drawn under the hero.
TEST(Look, TheLevelBannerNeverLiesOverAHazardOrTheHeroAndTheLevelCoinIsUnderTheHero) {
    int bannerFrames = 0, levelUps = 0;
    for (int start : {1, 6, 14, 25}) {
        SCOPED_TRACE("from level " + std::to_string(start));
        testing_support::PlayedGame g(
            {.scene = "1",
             .ints = {{keys::first, 1}, {keys::lvl_type, 1}, {keys::lvl_cur, start}, {keys::lvl_e, start}}});
        harness::Bot bot;
        int lastLevel = start;
        for (int f = 0; f < 2 * 60 * 60; ++f) {
            bot.beforeFrame(*g.engine);
            g.frames(1);
            const engine::Ref banner = g.engine->find("LevelBanner");
            const engine::Ref hero = g.engine->find("hero");
            if (!hero) continue;
            if (g.store->getInt(keys::lvl_e) != lastLevel) {
                lastLevel = g.store->getInt(keys::lvl_e);
                ++levelUps;
                const auto& coins = g.engine->find("GoldIco")->children();
                ASSERT_FALSE(coins.empty()) << "the level's coin";
                EXPECT_LT(coins.back()->sprite().order, hero->sprite().order);
            }
            if (!banner || banner->sprite().color.a <= 0) continue;
            ++bannerFrames;
            const Box b = boxOf(*banner);
            ASSERT_FALSE(b.overlaps(boxOf(*hero)) && hero->sprite().order < banner->sprite().order) << "frame " << f;
            g.engine->forEachObject([&](engine::SceneObject& o) {
                const bool under = o.hasSprite() && o.sprite().order < banner->sprite().order;
                if (o.compareTag("Enemy") && o.activeInHierarchy() && under) {
                    EXPECT_FALSE(b.overlaps(boxOf(o))) << o.name() << " under the banner at frame " << f;
                }
            });
        }
    }
    EXPECT_GT(bannerFrames, 200) << "the banners were seen";
    EXPECT_GE(levelUps, 6) << "level-ups were seen";
}

// --- Contrast at phone size ----------------------------------------------------------------

// Relative luminance and contrast ratio as the web accessibility guidelines define them.
double luminance(engine::Color c) {
    auto channel = [](float v) {
        const double x = std::clamp(static_cast<double>(v), 0.0, 1.0);
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(engine::Color a, engine::Color b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a tinted picture shows along its outline, where it meets what lies behind it:
// on a fine grid, the points of its opaque shapes next to a point outside them, each the
// colour of the topmost opaque shape there with the see-through shapes above blended over it.
std::vector<engine::Color> outlineColours(const engine::Picture& picture, engine::Color tint) {
    constexpr int kGrid = 120;
    auto at = [](int i) { return -0.5f + (static_cast<float>(i) + 0.5f) / kGrid; };
    auto opaqueAt = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= kGrid || j >= kGrid) return false;
        return std::any_of(picture.shapes.begin(), picture.shapes.end(), [&](const engine::PictureShape& s) {
            return s.color.tintedBy(tint).a >= 0.999f && s.contains(at(i), at(j));
        });
    };
    std::vector<engine::Color> out;
    for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
            if (!opaqueAt(i, j) ||
                (opaqueAt(i - 1, j) && opaqueAt(i + 1, j) && opaqueAt(i, j - 1) && opaqueAt(i, j + 1)))
                continue;
            engine::Color c;
            for (const engine::PictureShape& s : picture.shapes) {
                if (!s.contains(at(i), at(j))) continue;
                const engine::Color k = s.color.tintedBy(tint);
                c = c.mixedWith(k, k.a);
            }
            out.push_back(c);
        }
    }
    return out;
}

struct Seen {
    std::string what;
    const engine::Picture* picture;
    engine::Color tint;
};

void spritesOf(engine::SceneObject& o, const std::string& tag, const std::string& where, std::vector<Seen>& out) {
    if (o.tag() == tag && o.hasSprite() && o.sprite().picture)
        out.push_back({where + "/" + o.name(), o.sprite().picture.picture, o.sprite().color});
    for (const auto& c : o.children()) spritesOf(*c, tag, where, out);
}

TEST(Look, WhatKillsWhatPaysAndTheHeroStandOutFromEveryLevelsCorridorAndWalls) {
    PlayedGame g({.scene = "1", .seed = 3});
    const engine::SceneLibrary& lib = g.library();
    std::vector<Seen> hazards, pay, heroes;
    for (const std::string& name : lib.templateNames()) {
        engine::Template t = lib.templ(name);
        spritesOf(*t, "Enemy", name, hazards);
        spritesOf(*t, "Gold", name, pay);
        // A gold ship turned deadly is a hazard in the colours it turns to.
        if (auto* line = t->find<run::GoldLine>(); line && line->Ship && line->Ship->hasSprite())
            hazards.push_back({name + " turned deadly", line->Ship->sprite().picture.picture,
                               line->Ship->sprite().color.tintedBy(run::kDeadlyShipTint)});
        if (auto* laser = t->find<run::LaserGeneration>(); laser && laser->attention)
            hazards.push_back(
                {"the laser warning", laser->attention->sprite().picture.picture, laser->attention->sprite().color});
    }
    g.frames(2);
    engine::SceneObject& hero = *g.engine->find("hero");
    for (const engine::PictureRef& p : hero.find<run::Control>()->Sprites)
        heroes.push_back({"hero " + p.picture->name, p.picture, hero.sprite().color});
    ASSERT_GT(hazards.size(), 25u);
    ASSERT_GT(pay.size(), 8u);
    ASSERT_EQ(heroes.size(), 10u);

    // The corridor and wall colours of levels 1 to 30, and of the timer mode (its level has no
    // entry: the scene's own background tint and first wall colour stay). While a laser
    // sequence has faded the background out, the camera's own background is the corridor.
    struct Palette {
        std::string name;
        engine::Color corridor, wall;
    };
    std::vector<Palette> palettes;
    auto& colours = *(*g.engine->mainCameraObject()).find<run::ColorMainGenerate>();
    ASSERT_GE(colours.bgcolor.size(), 30u);
    ASSERT_GE(colours.wallcolor.size(), 30u);
    const engine::Color behind = g.engine->mainCamera()->camera().background;
    for (std::size_t i = 0; i < 30; ++i) {
        palettes.push_back({"level " + std::to_string(i + 1), colours.bgcolor[i], colours.wallcolor[i]});
        palettes.push_back({"level " + std::to_string(i + 1) + ", lasers", behind, colours.wallcolor[i]});
    }
    PlayedGame timer({.scene = "timelaps", .seed = 3});
    timer.frames(2);
    palettes.push_back({"timer mode", (*timer.engine->find("bg")).sprite().color,
                        (*timer.engine->mainCameraObject()).find<run::ColorMainGenerate>()->CurColorWall});

    for (const auto* group : {&hazards, &pay, &heroes}) {
        for (const Seen& s : *group) {
            const std::vector<engine::Color> outline = outlineColours(*s.picture, s.tint);
            ASSERT_FALSE(outline.empty()) << s.what << " has an opaque outline";
            for (const Palette& p : palettes) {
                double worst = 100;
                engine::Color worstColour;
                for (const engine::Color& c : outline) {
                    const double r = std::min(contrast(c, p.corridor), contrast(c, p.wall));
                    if (r < worst) worst = r, worstColour = c;
                }
                EXPECT_GE(worst, 3.0) << s.what << " (" << s.picture->name << ") on " << p.name << ": outline colour "
                                      << worstColour.r << "," << worstColour.g << "," << worstColour.b;
            }
        }
    }
}

}  // namespace
