/*
 * Keeps the background music going and lets the music panel steer it. The player's update starts a
 * clip whenever its source has fallen silent: the one in current_track if set, otherwise a random
 * one. chooseTrack changes current_track, the master volume and the stored mute flag, and
 * showChosenTrack reads the first two back to decide which entry is lit.
 */
#include "menu/Music.h"

#include "engine/core/Engine.h"
#include "engine/core/Format.h"
#include "foundation/Keys.h"
#include "foundation/Names.h"

namespace menu {

namespace {

// Random play draws from the first ten clips only.
constexpr int kRandomPool = 10;

// Only the alpha changes, so the entry's object stays active and can still be found by name.
void showHighlight(engine::SceneObject& entry, bool shown) { entry.sprite().color.a = shown ? 1.0f : 0.0f; }

}  // namespace

// --- music_plays -------------------------------------------------------------------------

void music_plays::describe(engine::ClassBuilder<music_plays>& c) {
    c.field("current_track", &music_plays::current_track)
        .field("otherClip", &music_plays::otherClip)
        .hidden("cl", &music_plays::cl);
}

void music_plays::start() {
    engine::Engine& e = engine();
    // The stored flag is 1 for sound off and 0 for on, which gives a volume of 0 or 1.
    e.setMasterVolume(1.0f - static_cast<float>(e.store().getInt(keys::volume_off)));
    e.keepAcrossLoads(object());
    audioSource = &object().audio();
}

engine::AudioSource& music_plays::player() const {
    // The pointer is null until start has run.
    if (!audioSource) engine::missing("audio source of '" + object().name() + "'");
    return *audioSource;
}

void music_plays::update() {
    engine::AudioSource& source = player();
    const double now = engine().realTime();
    // Nothing is changed while a clip plays, so a new current_track set without a play call takes
    // effect only at the clip's end.
    if (source.isPlaying(now)) return;
    if (!current_track) {
        const int r = engine().randomInt(0, kRandomPool);
        // Nothing excludes the previous pick, so the same clip can come twice in a row.
        cl = r;
        source.clip = otherClip.at(static_cast<std::size_t>(r));
    } else {
        source.clip = current_track;
    }
    source.play(now);
}

// --- The music panel --------------------------------------------------------------------

void chooseTrack(engine::Engine& e, const std::string& entry) {
    // Returns before the player is touched: current_track survives the mute, which is why
    // showChosenTrack tests the volume before the track.
    if (entry == tracks::soundOff) {
        // The music keeps running unheard.
        e.setMasterVolume(0);
        e.store().setInt(keys::volume_off, 1);
        return;
    }
    engine::Ref player = e.find(objects::MUSIC);
    music_plays& music = player->get<music_plays>();
    if (entry == tracks::random) {
        // The clip that plays is let finish; random play begins after it.
        music.current_track = {};
    } else {
        std::string number = entry;
        if (number.rfind(tracks::prefix, 0) == 0) number.erase(0, tracks::prefix.size());
        const int n = engine::parseInt(number);
        // Entry "Track 3" gives n = 3 and the clip at index 2. A number outside the list makes
        // at() throw, before the volume and the stored flag are changed.
        music.current_track = music.otherClip.at(static_cast<std::size_t>(n - 1));
        engine::AudioSource& source = player->audio();
        source.clip = music.current_track;
        // Started here at once; otherwise update would let the old clip finish first.
        source.play(e.realTime());
    }
    e.setMasterVolume(1);
    e.store().setInt(keys::volume_off, 0);
}

void showChosenTrack(engine::Engine& e) {
    const engine::ClipRef chosen = e.find(objects::MUSIC)->get<music_plays>().current_track;
    showHighlight(*e.find(tracks::random), false);
    // Highlights are cleared first and one is lit afterwards; the other way round, this loop would
    // put out a chosen track again.
    for (int n = 1; n <= tracks::entries; ++n) showHighlight(*e.find(tracks::entry(n)), false);
    if (e.masterVolume() < 0.5f) {
        showHighlight(*e.find(tracks::soundOff), true);
    } else if (chosen) {
        showHighlight(*e.find(chosen.clip->name), true);
    } else {
        showHighlight(*e.find(tracks::random), true);
    }
}

}  // namespace menu
