#include "menu/HeroShop.h"

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace menu {

namespace {
constexpr engine::Color kCurrentTint{0, 1, 0, 1};
constexpr engine::Color kPlainTint{1, 1, 1, 1};
constexpr engine::Color kMissingTint{1, 0.45f, 0.4f, 1};
constexpr engine::Vec3 kMissingAt{-1.2f, 0.3f, 0};
}  // namespace

// --- The presses on the shop's buttons ----------------------------------------------------

void chooseHero(engine::Engine& e, const engine::Ref& pressed) {
    const int current = e.store().getInt(keys::CurrentHero);
    e.find(objects::heroButton(current))->sprite().color = kPlainTint;
    pressed->sprite().color = kCurrentTint;
    e.store().setInt(keys::CurrentHero, engine::parseInt(pressed->name()));
}

// The button changes when the attached set-up starts, on the next frame.
int buyHero(engine::Engine& e, const engine::Ref& pressed, const engine::Ref& buyparticle) {
    engine::Store& store = e.store();
    int missing = 0;
    for (std::size_t i = 0; i < pressed->children().size(); ++i) {
        engine::SceneObject& child = *pressed->children()[i];
        if (child.name() != children::text_price) continue;
        const int gold = store.getInt(keys::gold);
        const int price = engine::parseInt(child.text().text);
        e.log(engine::formatNumber(price));
        if (gold >= price) {
            {
                engine::StoreTransaction purchase(store);  // the coins and the hero go together
                store.setInt(keys::gold, gold - price);
                store.setInt(pressed->name(), 1);
            }
            e.attach<OnButtonHeroSelect>(*pressed);
            e.spawn(buyparticle, pressed->position(), buyparticle->rotation());
        } else {
            missing = price - gold;
        }
    }
    return missing;
}

void showCoinsMissing(engine::Engine& e, const engine::SceneObject& button, const engine::Ref& note,
                      const std::string& text, int missing) {
    // The coin and the words start left of the button's middle, so that they read on it.
    engine::Ref shown = e.spawn(note, button.position() + kMissingAt, button.rotation());
    std::string line = text;
    if (const std::size_t at = line.find("{}"); at != std::string::npos)
        line.replace(at, 2, engine::formatNumber(missing));
    shown->text().text = line;
    shown->text().color = kMissingTint;
}

// --- OnButtonHeroSelect ------------------------------------------------------------------

void OnButtonHeroSelect::describe(engine::ClassBuilder<OnButtonHeroSelect>&) {}

void OnButtonHeroSelect::start() {
    engine::SceneObject& button = object();
    engine::Store& store = engine().store();
    if (store.getInt(button.name()) == 1) {
        for (std::size_t i = 0; i < button.children().size(); ++i) {
            engine::SceneObject& child = *button.children()[i];
            if (child.name() == children::text_price) engine().destroy(child);
            if (child.name() == children::price_hero) {
                engine().destroy(child);
                button.setTag(tags::HeroSelect);
            }
        }
    } else {
        button.setTag(tags::HeroBuy);
    }
    if (store.getInt(keys::CurrentHero) == engine::parseInt(button.name())) button.sprite().color = kCurrentTint;
    remove();
}

}  // namespace menu
