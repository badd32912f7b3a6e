#pragma once
// The game's own music and sound, as scores for the engine's synthesiser: eleven chiptune
// pieces "Track 1" ... "Track 11", each a style (key, mode, tempo, chords, grooves, a seed)
// that a small composer turns into a song (intro, verse, chorus, verse with a second voice,
// chorus with arpeggios, outro), and the hero's "jump", a short rising blip.
//
// The composition root hands them to the sound with the game's definition (scores()); each is
// composed the first time it is wanted, so a run that plays nothing composes nothing.
#include <memory>
#include <vector>

#include "engine/audio/Synth.h"

namespace game {

// Every score by its clip name, none composed yet.
std::shared_ptr<engine::synth::ScoreLibrary> scores();
// Composes every score anew, in clip order: "Track 1" ... "Track 11", then "jump".
std::vector<engine::synth::Score> composeScores();

}  // namespace game
