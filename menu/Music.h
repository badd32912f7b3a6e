#pragma once
// Background music: one player object, "_MUSIC", that lives through every scene load and
// plays either a chosen clip over and over or random clips one after another; and the menu's
// music panel, whose entries choose what it plays.
#include <string>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"

namespace menu {

class music_plays : public engine::Behaviour {
public:
    engine::ClipRef current_track;           // empty: random play
    std::vector<engine::ClipRef> otherClip;  // element n - 1 is the clip of entry "Track n"

    static void describe(engine::ClassBuilder<music_plays>& c);
    void start() override;
    void update() override;

private:
    engine::AudioSource& player() const;

    engine::AudioSource* audioSource = nullptr;  // the audio source on our object, from start
    int cl = 0;                                  // the clip last picked at random
};

// A press on the music panel's entry `entry` (random play, a track, or the sound off):
// what "_MUSIC" plays from now on and whether it is heard, kept in the store.
void chooseTrack(engine::Engine& e, const std::string& entry);
// Shows the highlight of the entry that is chosen, and of no other.
void showChosenTrack(engine::Engine& e);

}  // namespace menu
