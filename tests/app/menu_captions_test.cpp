// The menu's words as a player reads them on a phone, measured with the game's own font
// (DejaVu Sans Bold through SDL_ttf, at the pixel size the painter renders; it is wider than
// the faces a phone's browser falls back on, so what fits here fits there): every label on a
// button stays inside the button with a margin and clear of the button's icon, every other
// label stays on its panel, in English and in Russian; and every label of the menu takes its
// size from the one scale of text sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/TtfText.h"
#include "engine/core/Engine.h"
#include "engine/data/SceneData.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"
#include "menu/HeroShop.h"
#include "menu/MenuMain.h"
#include "tests/support/PlayedGame.h"

namespace {

using nlohmann::json;

// Pixels a caption keeps from its button's edges and from its icon, at the game's 450 x 800
// (the 390-pixel phone shows 0.87 of it).
constexpr float kEdgeMargin = 8;
constexpr float kIconGap = 4;

struct Box {
    float left, right;
};

// The menu scene of the real game, started in a language, after its labels took their texts.
struct RealMenu : testing_support::PlayedGame {
    // The longest class name and a large coin count, past the first visit's tutorial.
    explicit RealMenu(const std::string& language)
        : PlayedGame({.scene = "menu",
                      .ints = {{keys::first, 1}, {keys::lvl_e, 100}, {keys::gold, 999999}},
                      .language = language}) {
        frames(2);
    }
    float pixelsPerUnit() const { return 800.0f / (2 * engine->mainCamera()->camera().orthographicSize); }
};

// A label's horizontal extent in screen pixels, its widest line measured with the font.
Box labelBox(engine::SceneObject& o, float ppu, app::TtfText& font) {
    const engine::TextLabel& t = o.text();
    const int px = static_cast<int>(std::lround(t.size * std::fabs(o.lossyScale().y) * ppu));
    float width = 0;
    std::string rest = t.text;
    for (;;) {
        const auto cut = rest.find('\n');
        const engine::Mask* m = font.line(rest.substr(0, cut), px);
        if (m) width = std::max(width, static_cast<float>(m->width));
        if (cut == std::string::npos) break;
        rest.erase(0, cut + 1);
    }
    const float x = o.position().x * ppu;
    switch (t.anchor) {
        case engine::TextLabel::Anchor::Left:
            return {x, x + width};
        case engine::TextLabel::Anchor::Right:
            return {x - width, x};
        default:
            return {x - width / 2, x + width / 2};
    }
}

Box spriteBox(const engine::SceneObject& o, float ppu) {
    auto& obj = const_cast<engine::SceneObject&>(o);
    const float half = obj.sprite().width * std::fabs(o.lossyScale().x) * ppu / 2;
    const float x = o.position().x * ppu;
    return {x - half, x + half};
}

// The labels at or below `o`.
void labelsUnder(engine::SceneObject& o, std::vector<engine::SceneObject*>& out) {
    if (o.hasText() && !o.text().text.empty()) out.push_back(&o);
    for (const auto& c : o.children()) labelsUnder(*c, out);
}

// True when the label's line and the icon share some height on the screen.
bool besideEachOther(const engine::SceneObject& icon, engine::SceneObject& label, float ppu) {
    auto& i = const_cast<engine::SceneObject&>(icon);
    const float iconHalf = i.sprite().height * std::fabs(icon.lossyScale().y) / 2;
    const float textHalf = label.text().size * std::fabs(label.lossyScale().y) / 2;
    return std::fabs(icon.position().y - label.position().y) * ppu < (iconHalf + textHalf) * ppu;
}

bool isButton(engine::SceneObject& o) { return o.hasBody() && !o.body().colliders.empty() && o.hasSprite(); }

// The panel a label belongs to: its ancestor directly under the panel strip, if any.
const engine::SceneObject* panelOf(const engine::SceneObject& o) {
    for (const engine::SceneObject* a = &o; a->parent(); a = a->parent()) {
        if (a->parent()->name() == "menus") return a;
    }
    return nullptr;
}

TEST(MenuCaptions, EveryCaptionFitsItsButtonClearOfItsIconAndEveryLabelItsPanel) {
    std::string error;
    auto font = app::TtfText::open(error);
    ASSERT_NE(font, nullptr) << error;
    for (const char* language : {"English", "Russian"}) {
        RealMenu menu(language);
        const float ppu = menu.pixelsPerUnit();
        std::vector<engine::SceneObject*> onButtons;
        int buttons = 0;
        menu.engine->forEachObject([&](engine::SceneObject& b) {
            if (!isButton(b) || !b.activeInHierarchy()) return;
            std::vector<engine::SceneObject*> labels;
            for (const auto& c : b.children()) labelsUnder(*c, labels);
            if (labels.empty()) return;
            ++buttons;
            const Box face = spriteBox(b, ppu);
            const engine::SceneObject* icon = nullptr;
            for (const auto& c : b.children()) {
                if (c->name() == "icon" && c->hasSprite()) icon = c.get();
            }
            for (engine::SceneObject* l : labels) {
                onButtons.push_back(l);
                const Box text = labelBox(*l, ppu, *font);
                const std::string what = std::string(language) + " '" + l->text().text + "' on " + b.name();
                EXPECT_GE(text.left, face.left + kEdgeMargin) << what;
                EXPECT_LE(text.right, face.right - kEdgeMargin) << what;
                if (icon && besideEachOther(*icon, *l, ppu)) {
                    EXPECT_GE(text.left, spriteBox(*icon, ppu).right + kIconGap) << what << " reaches its icon";
                }
            }
        });
        EXPECT_GE(buttons, 30) << "the menu's buttons were found";
        // Everything else stays on its panel (450 pixels wide, the strip at rest).
        menu.engine->forEachObject([&](engine::SceneObject& o) {
            if (!o.hasText() || o.text().text.empty() || !o.activeInHierarchy()) return;
            if (std::find(onButtons.begin(), onButtons.end(), &o) != onButtons.end()) return;
            const engine::SceneObject* panel = panelOf(o);
            if (!panel || std::fabs(o.position().y) > 50) return;  // off the strip, or parked out of view
            const float centre = panel->position().x * ppu;
            const Box text = labelBox(o, ppu, *font);
            const std::string what = std::string(language) + " '" + o.text().text + "' (" + o.name() + ")";
            EXPECT_GE(text.left, centre - 225 + kEdgeMargin) << what;
            EXPECT_LE(text.right, centre + 225 - kEdgeMargin) << what;
        });
    }
}

// A face on the screen, in world units.
struct Face {
    float left, right, bottom, top;
};

Face faceOf(engine::SceneObject& o) {
    const engine::Vec3 at = o.position();
    const engine::Vec3 scale = o.lossyScale();
    const float w = o.sprite().width * std::fabs(scale.x) / 2, h = o.sprite().height * std::fabs(scale.y) / 2;
    return {at.x - w, at.x + w, at.y - h, at.y + h};
}

engine::SceneObject* named(testing_support::PlayedGame& g, const std::string& name) {
    engine::SceneObject* found = nullptr;
    g.engine->forEachObject([&](engine::SceneObject& o) {
        if (!found && o.name() == name) found = &o;
    });
    return found;
}

// Each mode's button is wholly its own: a press anywhere on it starts the mode, and anywhere on
// the "Watch" beside it plays the mode's best run. The watch button stands in the mode's row,
// off the mode's button, while the mode has a run kept; until then the mode's button takes its
// place. The words of each stay on their own button, in both languages: levels reached of four
// digits (they add up over the runs), records of one life of three.
TEST(MenuCaptions, EveryModeButtonIsWhollyItsOwnWithItsWatchButtonBesideIt) {
    std::string error;
    auto font = app::TtfText::open(error);
    ASSERT_NE(font, nullptr) << error;
    struct Mode {
        const char* button;
        const char* watch;
        int code;
        const char* scene;
        bool played;
    };
    // A run of the easy, the hard and the timer mode kept; none of the other two.
    const Mode table[] = {{"easy", "watch_1", modes::easy, "1", true},
                          {"medium", "watch_11", modes::medium, "1", false},
                          {"hard", "watch_111", modes::hard, "1", true},
                          {"hardmode", "watch_2", modes::hardmode, "1", false},
                          {"timer", "watch_3", modes::timer, "timelaps", true}};
    for (const char* language : {"English", "Russian"}) {
        testing_support::PlayedGame menu({.scene = "menu", .ints = {{keys::first, 1}}, .language = language});
        for (const Mode& m : table) {
            if (!m.played) continue;
            menu.store->setInt(keys::lvl_type, m.code);
            menu.store->setInt(keys::lvl_cur, m.code == modes::timer ? 500 : 1);
            menu.engine->loadScene(m.scene);
            menu.frames(60);
        }
        for (const char* key : {keys::lvl_e, keys::lvl_m, keys::lvl_h}) menu.store->setInt(key, 9999);
        for (const char* key : {keys::hard, keys::timer}) menu.store->setInt(key, 999);
        menu.engine->loadScene("menu");
        menu.frames(2);
        const float ppu = 800.0f / (2 * menu.engine->mainCamera()->camera().orthographicSize);
        for (const Mode& m : table) {
            engine::SceneObject& card = *named(menu, m.button);
            engine::SceneObject& watch = *named(menu, m.watch);
            const std::string what = std::string(language) + " " + m.button;
            ASSERT_EQ(watch.activeInHierarchy(), m.played) << what << ": the watch button is there with a run";
            const Face c = faceOf(card), w = faceOf(watch);
            EXPECT_TRUE(watch.position().y > c.bottom && watch.position().y < c.top) << what << ": in the mode's row";
            // Every point of a face, a pixel in from its edges, presses the button expected.
            const auto wrongPoints = [&](const Face& f, const engine::SceneObject& expected) {
                const float inset = 1 / ppu;
                int wrong = 0;
                for (int i = 0; i <= 20; ++i) {
                    for (int j = 0; j <= 10; ++j) {
                        const float x = f.left + inset + (f.right - f.left - 2 * inset) * static_cast<float>(i) / 20;
                        const float y = f.bottom + inset + (f.top - f.bottom - 2 * inset) * static_cast<float>(j) / 10;
                        const engine::Ref hit = menu.engine->hitTest({x, y, 0});
                        if (!hit || &*hit != &expected) ++wrong;
                    }
                }
                return wrong;
            };
            EXPECT_EQ(wrongPoints(c, card), 0) << what << ": points of the mode's button press something else";
            EXPECT_EQ(wrongPoints(w, m.played ? watch : card), 0)
                << what << ": points where the watch button " << (m.played ? "is" : "would be")
                << " press something else";
            if (m.played) {
                EXPECT_TRUE(w.left >= c.right || w.right <= c.left)
                    << what << ": the watch button is off the mode's button";
            }
            std::vector<engine::SceneObject*> buttons = {&card};
            if (m.played) buttons.push_back(&watch);
            for (engine::SceneObject* button : buttons) {
                std::vector<engine::SceneObject*> labels;
                for (const auto& child : button->children()) labelsUnder(*child, labels);
                EXPECT_FALSE(labels.empty()) << button->name();
                const Box face = spriteBox(*button, ppu);
                for (engine::SceneObject* l : labels) {
                    const Box text = labelBox(*l, ppu, *font);
                    EXPECT_GE(text.left, face.left + kEdgeMargin) << what << " '" << l->text().text << "'";
                    EXPECT_LE(text.right, face.right - kEdgeMargin) << what << " '" << l->text().text << "'";
                }
            }
        }
    }
}

// WCAG's contrast ratio of two opaque colours.
float contrast(engine::Color a, engine::Color b) {
    auto luminance = [](engine::Color c) {
        auto channel = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
    };
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The coins a hero still needs read over any hero's picture: the coin and the amount on a plate
// of their own, wholly inside it and inside the screen, the amount at a contrast of 4.5:1 or
// more against the plate; for heroes 2 to 4 pressed with no coins, and for the most a hero
// can lack (2000, hero 8) in the same way.
TEST(MenuCaptions, TheCoinsAHeroStillNeedsReadOnAPlateOfTheirOwn) {
    std::string error;
    auto font = app::TtfText::open(error);
    ASSERT_NE(font, nullptr) << error;
    for (const char* language : {"English", "Russian"}) {
        testing_support::PlayedGame g(
            {.scene = "menu", .ints = {{keys::first, 1}, {keys::gold, 0}}, .language = language});
        const bool russian = std::string(language) == "Russian";
        const auto says = [&](int missing) {
            return russian ? "ещё " + std::to_string(missing) : std::to_string(missing) + " more";
        };
        const auto press = [&](const char* name) {
            const std::optional<engine::Vec2> at = g.game.session().screenPointOf(name);
            ASSERT_TRUE(at) << name << " is on screen";
            g.game.session().press(*at);
        };
        g.frames(60);
        press("shop");
        g.frames(90);  // the panel slides in
        const float ppu = 800.0f / (2 * g.engine->mainCamera()->camera().orthographicSize);
        const float cameraX = g.engine->mainCameraObject()->position().x;
        const std::vector<std::pair<std::string, int>> cases = {{"2", 100}, {"3", 250}, {"4", 400}, {"8", 2000}};
        for (const auto& [hero, missing] : cases) {
            const std::string what = std::string(language) + " hero " + hero;
            if (hero == "8") {
                const auto* controller = g.engine->mainCameraObject()->find<menu::MenuMain>();
                menu::showCoinsMissing(*g.engine, *named(g, hero), controller->CoinsMissingNote,
                                       russian ? controller->CoinsMissingRus : controller->CoinsMissingEng, missing);
            } else {
                press(hero.c_str());
            }
            g.frames(20);  // the press's feedback, then the note on its way
            engine::SceneObject* note = nullptr;
            const std::string noteText = says(missing);  // (a lambda may not name a structured binding in clang 14)
            g.engine->forEachObject([&](engine::SceneObject& o) {
                if (o.hasText() && o.text().text == noteText) note = &o;
            });
            ASSERT_NE(note, nullptr) << what << ": the note says " << says(missing);
            engine::SceneObject* plate = note->parent();
            ASSERT_TRUE(plate && plate->hasSprite()) << what << ": the note stands on a plate";
            const Box text = labelBox(*note, ppu, *font);
            const Box face = spriteBox(*plate, ppu);
            const float coin = note->hasSprite() ? note->sprite().width * std::fabs(note->lossyScale().x) * ppu : 0;
            EXPECT_GE(text.left - coin, face.left + kIconGap) << what << ": the coin and the amount on the plate";
            EXPECT_LE(text.right, face.right - kIconGap) << what << ": the amount on the plate";
            EXPECT_GE(plate->sprite().height * std::fabs(plate->lossyScale().y), note->text().size * 1.4f) << what;
            EXPECT_GE(face.left, (cameraX - 4.5f) * ppu) << what << ": the plate on the screen";
            EXPECT_LE(face.right, (cameraX + 4.5f) * ppu) << what << ": the plate on the screen";
            EXPECT_GE(plate->sprite().color.a, 0.99f) << what << ": the plate hides what is under it";
            EXPECT_GE(contrast(note->text().color, plate->sprite().color), 4.5f) << what;
            g.frames(60);  // the note is gone
        }
    }
}

// The scale: each step about 1.22 times the one below, from small print to the title.
TEST(MenuCaptions, EveryMenuLabelTakesItsSizeFromTheOneScale) {
    const std::vector<float> scale = {0.28f, 0.34f, 0.42f, 0.51f, 0.62f, 0.76f, 0.92f};
    std::vector<std::string> files = {testing_support::kShippedScenes + "/menu.json"};
    for (const char* t : {"MenuGoldEffect", "MenuCoinsMissing", "MenuBuyParticle"})
        files.push_back(testing_support::kShippedScenes + "/templates/" + t + ".json");
    int labels = 0;
    for (const auto& file : files) {
        std::function<void(const json&, const std::string&)> walk = [&](const json& o, const std::string& path) {
            const std::string here = path + "/" + o.value("name", "");
            if (o.contains("text")) {
                ++labels;
                const float size = o["text"].value("size", 0.0f);
                EXPECT_TRUE(
                    std::any_of(scale.begin(), scale.end(), [&](float s) { return std::fabs(s - size) < 1e-4f; }))
                    << file << here << ": size " << size << " is off the scale";
            }
            for (const auto& c : o.value("children", json::array())) walk(c, here);
        };
        const json doc = json::parse(std::ifstream(file));
        if (doc.contains("objects")) {
            for (const auto& o : doc["objects"]) walk(o, "");
        } else {
            walk(doc, "");
        }
    }
    EXPECT_GT(labels, 50);
}

}  // namespace
