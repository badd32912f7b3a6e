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
// purchase effect `buyparticle` spawned on the button. Buying does not choose the hero.
// Returns the coins still missing when they do not suffice, else 0.
int buyHero(engine::Engine& e, const engine::Ref& pressed, const engine::Ref& buyparticle);
// Says on the button how many coins are missing: a copy of the floating text `note` (the
// gift's) with `text`, its "{}" the number, in a warning colour.
void showCoinsMissing(engine::Engine& e, const engine::SceneObject& button, const engine::Ref& note,
                      const std::string& text, int missing);

class OnButtonHeroSelect : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<OnButtonHeroSelect>& c);
    void start() override;
};

}  // namespace menu
