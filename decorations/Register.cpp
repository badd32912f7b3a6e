/*
 * Binds behaviour classes to the string keys under which the registry knows them, in one pass over
 * the registry passed in.
 */
#include "decorations/Register.h"

#include "decorations/Fades.h"
#include "decorations/HowToPlayDemo.h"
#include "decorations/Movers.h"
#include "decorations/Scales.h"

namespace decorations {

void registerBehaviours(engine::Registry& r) {
    r.add<AlphaBgSdw>("AlphaBgSdw");
    r.add<AlphaLift>("AlphaLift");
    r.add<AlphaButton>("AlphaButton");
    r.add<AlphaToLow>("AlphaToLow");
    r.add<how_to_play>("how_to_play");
    r.add<Translate>("Translate");
    r.add<HowToPlayDemo>("HowToPlayDemo");
    r.add<ScaleAll>("ScaleAll");
    r.add<ScaleZButton>("ScaleZButton");
    // Pulse and PopOnChange share the base ScaleAboutOwn, which gets no entry of its own.
    r.add<Pulse>("Pulse");
    r.add<PopOnChange>("PopOnChange");
    r.add<MovementAB>("MovementAB");
    r.add<RotateZ>("RotateZ");
    r.add<RotateZ_pingpong>("RotateZ_pingpong");
    r.add<RandomTrail>("RandomTrail");
    r.add<ShipMove>("ShipMove");
    r.add<GetLanguageSys>("GetLanguageSys");
    // Keyed by a named constant; the other entries repeat their class name as a literal, so
    // renaming a class must leave its string alone.
    r.add<ShipMoveCopy3>(kShipMoveCopy3Name);
    r.add<ShipGenerationMenu>("ShipGenerationMenu");
    r.add<RideOnCamera>("RideOnCamera");
}

}  // namespace decorations
