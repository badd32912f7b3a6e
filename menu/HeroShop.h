#pragma once
// The hero shop: one button per hero, named by the hero number. A button for sale is tagged
// "HeroBuy" and carries the price label "text_price" and its decoration "price_hero"; an
// owned hero's button is tagged "HeroSelect"; the current hero's button is tinted green.
// The menu controller hands the shop the presses on those buttons; `OnButtonHeroSelect`
// brings one button into the state the store records, once, at its start.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace menu {

// A press on an owned hero's button: that hero becomes the current one.
void chooseHero(engine::Engine& e, const engine::Ref& pressed);
// A press on a hero's button for sale: buys the hero when the coins suffice, with the
// purchase effect `buyparticle` spawned on the button. Buying does not choose the hero. A hero
// the store already holds as owned (bought in another tab, the button not yet set up) costs
// nothing: the button is set up as owned. Returns the coins still missing when they do not
// suffice, else 0.
int buyHero(engine::Engine& e, const engine::Ref& pressed, const engine::Ref& buyparticle);
// Says on the button how many coins are missing, for a second: a copy of `note` over the
// middle of the hero's picture, its text label (the first in its tree) saying `text`, its "{}"
// the number, in a warning colour.
void showCoinsMissing(engine::Engine& e, const engine::SceneObject& button, const engine::Ref& note,
                      const std::string& text, int missing);
// Brings every hero button to what the store holds now, once the store has taken in what
// another writer saved (the browser's other tab): a button for sale whose hero is owned is set
// up as owned; a button shown owned whose hero is not (a purchase undone, the coins having gone
// to the other tab's) is for sale again with its price, saying how many coins are missing
// (`note`, `missingText` as for showCoinsMissing); the green tint is on the current hero's button
// alone. A current hero that is not owned gives way to hero 1, which always is.
void showHeroesAsStored(engine::Engine& e, const engine::Ref& note, const std::string& missingText);

class OnButtonHeroSelect : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<OnButtonHeroSelect>& c);
    void start() override;
};

}  // namespace menu
