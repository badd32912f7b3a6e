#pragma once
// What a run shows over itself while the player is not playing it:
//  - paused (time standing still, by the pause button, the phone's Back or the game being
//    hidden): the pause overlay, the run dimmed under a line that says how to go on;
//  - after a death, until the reload: the death overlay, with how far the run got (the level's
//    "n%" and the level, in the hard mode its record, in the timer mode its seconds and the
//    record), the coins of this run and a word when the death just stored a record, and a ring
//    around what killed the hero.
// Their look is scene data, drawn in the run's own draw order: under the main camera the object
// "overlays" carries RunOverlays and holds "pause_overlay", "death_overlay" and "death_ring"
// (each shown by its active flag; the ring leaves the camera for the world at the run's start)
// with their labels. The texts come from the
// fields below, in the player's language. More overlays go in as further children and handlers
// of "HeroDied".
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace run {

class RunOverlays : public engine::Behaviour {
public:
    // Texts in English and in Russian; "{}" stands for the number.
    std::string PausedEng, PausedRus;        // the pause overlay's line
    std::string NewBestEng, NewBestRus;      // when the death stored a record
    std::string SecondsEng, SecondsRus;      // the seconds of a timer-mode run
    std::string BestEng, BestRus;            // the timer mode's record
    std::string LevelEng, LevelRus;          // the level of a run in a level mode
    std::string BestLevelEng, BestLevelRus;  // the hard mode's record

    static void describe(engine::ClassBuilder<RunOverlays>& c);
    void awake() override;
    void start() override;
    void update() override;
    // The hero died; `killer` is what it touched.
    void HeroDied(const engine::Ref& killer);
    // The run was paused or resumed: the pause overlay shows at once.
    void PauseChanged();

private:
    const std::string& inLanguage(const std::string& eng, const std::string& rus) const;
    void fillDeathOverlay();
    void ringKiller(const engine::Ref& killer);

    engine::Ref pause_overlay, death_overlay, death_ring;
    engine::Ref killer;       // what the ring follows while it is there
    engine::Vec3 ringOffset;  // from the killer to the ring's centre
    int goldAtStart = 0;      // the coins before this run
    int recordAtStart = 0;    // the record a death in this mode stores, before this run
    bool dead = false;
};

}  // namespace run
