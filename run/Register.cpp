/*
 * Pairs each behaviour type of the run with the string that stands for it in the engine's
 * registry, so a C++ class can be renamed without touching scene data as long as its string stays.
 */
#include "run/Register.h"

#include "decorations/ScaleWidth.h"
#include "run/Control.h"
#include "run/Gener.h"
#include "run/Ghost.h"
#include "run/LaserGeneration.h"
#include "run/LevelColors.h"
#include "run/RunOverlays.h"
#include "run/TrackElements.h"

namespace run {

// A new behaviour needs a line here and its header included above, since add is instantiated with
// the class itself.
void registerBehaviours(engine::Registry& r) {
    r.add<Control>("Control");
    r.add<Texture_bank>("Texture_bank");
    r.add<CameraWay>("CameraWay");
    r.add<RestartLevel>("RestartLevel");
    r.add<Vibration>("Vibration");
    r.add<ScaleWidthToMin>("ScaleWidthToMin");
    r.add<Gener>("Gener");
    r.add<Ghost>("Ghost");
    r.add<LaserGeneration>("LaserGeneration");
    r.add<MovementDown>("MovementDown");
    r.add<GeneratorOnLine>("GeneratorOnLine");
    r.add<GoldLine>("GoldLine");
    r.add<BlackShip>("BlackShip");
    r.add<BonusShip>("BonusShip");
    r.add<GreenShipDestroy>("GreenShipDestroy");
    r.add<RedShipSwitch>("RedShipSwitch");
    r.add<ColorMainGenerate>("ColorMainGenerate");
    r.add<ColorOnWall>("ColorOnWall");
    r.add<TextLevel>("TextLevel");
    r.add<RunOverlays>("RunOverlays");
    // The widening wall piece lives with the decorations but only the run's elements use it.
    r.add<decorations::ScaleWidth>("ScaleWidth");
}

}  // namespace run
