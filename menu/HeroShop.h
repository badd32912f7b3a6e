#pragma once
// The hero shop: one button per hero, named by the hero number. A button for sale is tagged
// "HeroBuy" and carries the price label "text_price" and its decoration "price_hero"; an
// owned hero's button is tagged "HeroSelect"; the current hero's button is tinted green.
// The presses themselves are `MenuMain` entries (HeroShop.cpp); `OnButtonHeroSelect` brings
// one button into the state the store records, once, at its start.
#include "engine/core/Behaviour.h"

namespace menu {

class OnButtonHeroSelect : public engine::Behaviour {
public:
    static void describe(engine::ClassBuilder<OnButtonHeroSelect>& c);
    void start() override;
};

}  // namespace menu
