#pragma once
// The hero shop: one button per hero, named by the hero number. A button for sale is tagged
// "HeroBuy" and carries the price label "text_price" and its decoration "price_hero"; an
// owned hero's button is tagged "HeroSelect"; the current hero's button is tinted green.
// The menu controller hands the shop the presses on those buttons; `OnButtonHeroSelect`
// brings one button into the state the store records, once, at its start.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace menu {

// A press on an owned hero's button: that hero becomes the current one.
void chooseHero(engine::Engine& e, const engine::Ref& pressed);
// A press on a hero's button for sale: buys the hero when the coins suffice, with the
// purchase effect `buyparticle` spawned on the button. Buying does not choose the hero.
void buyHero(engine::Engine& e, const engine::Ref& pressed, const engine::Ref& buyparticle);

class OnButtonHeroSelect : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<OnButtonHeroSelect>& c);
    void start() override;
};

}  // namespace menu
