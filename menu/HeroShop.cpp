/*
 * Chooses, sells and redraws heroes, with the store as the one record: a button's name is also the
 * key that holds 1 once its hero is owned. A purchase writes the coins and the ownership, then
 * attaches a set-up behaviour, which turns the button into an owned one when it starts and then
 * removes itself. After a change from outside, each hero button is compared with the store and is
 * either set up again or given back its price from a freshly built copy of the scene.
 */
#include "menu/HeroShop.h"

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace menu {

namespace {
constexpr engine::Color kCurrentTint{0, 1, 0, 1};
constexpr engine::Color kPlainTint{1, 1, 1, 1};
constexpr engine::Color kMissingTint{1, 0.45f, 0.4f, 1};
constexpr engine::Vec3 kMissingAt{0, 0.25f, 0};
constexpr float kMissingSeconds = 1;

// Whether a set-up waits to start on the button: it reads the store then.
bool setUpWaiting(const engine::SceneObject& button) {
    // A set-up that has started has already done its reading, so it does not count as waiting.
    const OnButtonHeroSelect* setUp = button.find<OnButtonHeroSelect>();
    return setUp && !setUp->started();
}

// The button is brought into the state the store records on the next frame.
void setUpAgain(engine::Engine& e, engine::SceneObject& button) {
    // A waiting set-up will read the newest store values at its start, so a second one would add
    // nothing.
    if (!setUpWaiting(button)) e.attach<OnButtonHeroSelect>(button);
}

// Puts the price label and its decoration back on a button whose set-up took them off, as the
// scene data places them; their price, or 0 when the data gives the button none.
int putPriceBack(engine::Engine& e, engine::SceneObject& button) {
    std::vector<engine::Problem> ignored;
    // The set-up destroyed the price children on the live button, but a fresh build of the same
    // scene still has them. The path picks out the matching button there.
    const auto roots = e.scenes().buildScene(e.sceneIndex(), ignored);
    const std::string path = button.path();
    const engine::SceneObject* original = nullptr;
    for (const auto& root : roots) {
        engine::forEachInTree(*root, [&](engine::SceneObject& o) {
            if (!original && o.path() == path) original = &o;
        });
    }
    int price = 0;
    for (std::size_t i = 0; original && i < original->children().size(); ++i) {
        engine::SceneObject& child = *original->children()[i];
        if (child.name() != children::text_price && child.name() != children::price_hero) continue;
        engine::Ref copy = e.spawn(engine::Ref(child));
        // The parent comes first: the position, angles and scale copied next are relative to it.
        copy->setParent(&button, false);
        copy->setLocalPosition(child.localPosition());
        copy->setLocalEulerAngles(child.localEulerAnglesAsSet());
        copy->setLocalScale(child.localScale());
        if (child.name() == children::text_price) price = engine::parseInt(child.text().text);
    }
    return price;
}
}  // namespace

// --- The presses on the shop's buttons ----------------------------------------------------

void chooseHero(engine::Engine& e, const engine::Ref& pressed) {
    const int current = e.store().getInt(keys::CurrentHero);
    // The old button loses its tint before the pressed one gains it. When the current hero is
    // pressed again both are the same button, and the other order would leave it white.
    e.find(objects::heroButton(current))->sprite().color = kPlainTint;
    pressed->sprite().color = kCurrentTint;
    e.store().setInt(keys::CurrentHero, engine::parseInt(pressed->name()));
}

// The button changes when the attached set-up starts, on the next frame.
int buyHero(engine::Engine& e, const engine::Ref& pressed, const engine::Ref& buyparticle) {
    engine::Store& store = e.store();
    if (store.getInt(pressed->name()) == 1) {
        setUpAgain(e, *pressed);
        return 0;
    }
    // Stays 0 when the button carries no price label; nothing is bought then either.
    int missing = 0;
    for (std::size_t i = 0; i < pressed->children().size(); ++i) {
        engine::SceneObject& child = *pressed->children()[i];
        if (child.name() != children::text_price) continue;
        const int gold = store.getInt(keys::gold);
        const int price = engine::parseInt(child.text().text);
        e.log(engine::formatNumber(price));
        // The exact price is enough: 200 coins buy a hero at 200 and leave 0. With 120 coins
        // nothing is written and 80 are reported missing.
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
    // Over the middle of the hero's picture, for a second.
    engine::Ref shown = e.spawn(note, button.position() + kMissingAt, button.rotation());
    e.destroy(*shown, kMissingSeconds);
    engine::SceneObject* label = nullptr;
    engine::forEachInTree(*shown, [&](engine::SceneObject& o) {
        if (!label && o.hasText()) label = &o;
    });
    if (!label) engine::missing("a text label on the note of the coins missing");
    std::string line = text;
    // Only the first "{}" is replaced; a text without one is shown as it stands.
    if (const std::size_t at = line.find("{}"); at != std::string::npos)
        line.replace(at, 2, engine::formatNumber(missing));
    label->text().text = line;
    label->text().color = kMissingTint;
}

void showHeroesAsStored(engine::Engine& e, const engine::Ref& note, const std::string& missingText) {
    engine::Store& store = e.store();
    if (store.getInt(keys::heroKey(store.getInt(keys::CurrentHero))) != 1) store.setInt(keys::CurrentHero, 1);
    const std::string current = objects::heroButton(store.getInt(keys::CurrentHero));
    // The buttons are collected first, so the walk over the scene's objects has ended before the
    // loop below spawns price labels and notes.
    std::vector<engine::Ref> buttons;
    e.forEachObject([&](engine::SceneObject& o) {
        if (o.compareTag(tags::HeroBuy) || o.compareTag(tags::HeroSelect)) buttons.emplace_back(o);
    });
    for (const engine::Ref& button : buttons) {
        const bool owned = store.getInt(button->name()) == 1;
        if (owned && button->compareTag(tags::HeroBuy)) {
            setUpAgain(e, *button);
        } else if (!owned && button->compareTag(tags::HeroSelect) && !setUpWaiting(*button)) {
            // A price of 0 means the scene data gives the button no price to sell at, so it keeps
            // its tag. Buttons with a set-up still waiting are passed over, as that set-up will
            // tag them from the store itself.
            if (const int price = putPriceBack(e, *button); price > 0) {
                button->setTag(tags::HeroBuy);
                const int gold = store.getInt(keys::gold);
                if (gold < price) showCoinsMissing(e, *button, note, missingText, price - gold);
            }
        }
        // Both tints are written here because a set-up adds only the green one and would leave an
        // outdated green in place.
        button->sprite().color = button->name() == current ? kCurrentTint : kPlainTint;
    }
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
                // The tag changes only where a "price_hero" child is found; an owned button
                // without one keeps the tag it has.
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
