/*
 * Checks the two run scenes against what the run's behaviours expect to find, and collects
 * mismatches in a problem list rather than throwing on the first. scene builds a scene and goes
 * through its camera, labels, buttons, overlays, colours, hero, generator and track elements. On
 * the way it notes the names of effects and replacement ships, which templates looks up
 * afterwards, so that step has to come last. The hero's height, the filler and its wall faces are
 * kept in members by one check for a later one, which makes the order of the checks matter.
 */
#include "run/RunSceneChecks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "decorations/ScaleWidth.h"
#include "foundation/Names.h"
#include "run/Control.h"
#include "run/Gener.h"
#include "run/LaserGeneration.h"
#include "run/LevelColors.h"
#include "run/RunOverlays.h"
#include "run/TrackElements.h"

namespace run {

namespace {

using engine::SceneObject;

// Slack for comparing positions and box edges, in whatever unit is compared: elements 1.0005 apart
// still count as one unit apart.
constexpr float kEps = 1e-3f;
constexpr float kMaxFirstSpeed = 4.6f;  // level 2's speed: the first level must not be faster
constexpr int kHeroes = 8;              // the shop sells at least this many heroes
constexpr int kColouredLevels = 30;
// The run's buttons on the smallest phone (360 CSS pixels wide, the 450-pixel game shown at
// 0.8): a hit area of 48 CSS pixels or more each, 16 or more between them, in game pixels.
constexpr float kButtonPixels = 60;
// Both sizes follow from the 0.8 scale: 48 / 0.8 = 60 and 16 / 0.8 = 20.
constexpr float kButtonGapPixels = 20;

using engine::forEachInTree;

// Counts on the object itself, not on its children. checkElement needs the number because find
// cannot tell one GeneratorOnLine from two.
template <class T>
int countOf(const SceneObject& o) {
    int n = 0;
    for (const auto& b : o.behaviours()) n += dynamic_cast<T*>(b.get()) != nullptr;
    return n;
}

// An axis-aligned box in the element root's space.
struct Box {
    float x0, x1, y0, y1;
    bool sensor;
};

// Position and scale of `o` relative to `root` (the elements are not rotated).
void relative(const SceneObject& o, const SceneObject& root, engine::Vec3& pos, engine::Vec3& scale) {
    // The recursion climbs from `o` to `root`, so `o` must be the root or lie below it. The root
    // counts as the origin at scale 1, which leaves its own placement and mirroring out. A child
    // at x 2 under a parent at x 1 with scale 0.5 ends up at 1 + 0.5 * 2 = 2.
    if (&o == &root) {
        pos = {0, 0, 0};
        scale = {1, 1, 1};
        return;
    }
    engine::Vec3 pp, ps;
    relative(*o.parent(), root, pp, ps);
    pos = pp + ps.scaled(o.localPosition());
    scale = ps.scaled(o.localScale());
}

// Takes the colliders of `o` alone; callers reach the children through forEachInTree. An object
// without a body gives an empty list.
std::vector<Box> boxesOf(SceneObject& o, const SceneObject& root) {
    std::vector<Box> out;
    if (!o.hasBody()) return out;
    engine::Vec3 p, s;
    relative(o, root, p, s);
    for (const auto& c : o.body().colliders) {
        const float cx = p.x + c.shape.offset.x * s.x, cy = p.y + c.shape.offset.y * s.y;
        float hw, hh;
        // A circle grows with the larger of the two scales. The absolute values here and for the
        // box keep x0 below x1 on a mirrored piece: a width of 1 at scale -0.5 gives a half width
        // of 0.25.
        if (c.shape.kind == engine::physics::Shape::Kind::Circle) {
            hw = hh = c.shape.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        } else {
            hw = std::fabs(c.shape.size.x * s.x) / 2;
            hh = std::fabs(c.shape.size.y * s.y) / 2;
        }
        out.push_back({cx - hw, cx + hw, cy - hh, cy + hh, c.sensor});
    }
    return out;
}

// Holds references to the library and the problem list, so both must outlive it. One instance
// serves both scenes, and the names gathered from them add up until templates runs.
class Checker {
public:
    Checker(const engine::SceneLibrary& lib, std::vector<engine::Problem>& problems) : lib_(lib), problems_(problems) {}

    void scene(const std::string& name, bool timerMode) {
        const int index = lib_.indexOf(name);
        if (index < 0) return report(name + ".json", "", "the run scene '" + name + "' is not in the build list");
        // Problems met while building go into this local list and are not passed on; only the
        // checks below add to the caller's list.
        std::vector<engine::Problem> ignored;
        auto roots = lib_.buildScene(index, ignored);
        file_ = name + ".json";
        // Points at the local vector, so it is set just before the checks and cleared before the
        // vector goes away.
        roots_ = &roots;
        checkContract(timerMode);
        roots_ = nullptr;
    }

    void templates() {
        // Effects and replacement ships named anywhere are checked once each.
        for (const auto& [name, why] : selfRemoving_) {
            engine::Template t = lib_.templ(name);
            if (!t) continue;
            // MovementDown and ScaleWidthToMin count by their presence alone, while a TextLevel
            // needs a lifetime above 0. A name the library does not know has been passed over
            // above.
            const bool ends = t->find<MovementDown>() || t->find<ScaleWidthToMin>() ||
                              (t->find<TextLevel>() && t->find<TextLevel>()->times > 0);
            if (!ends) report("templates/" + name + ".json", name, why + " never removes itself");
        }
        for (const std::string& name : replacements_) {
            engine::Template t = lib_.templ(name);
            if (!t) continue;
            // The whole tree is searched, so a GeneratorOnLine on a child of the ship is reported
            // too.
            forEachInTree(*t, [&](SceneObject& o) {
                if (o.find<GeneratorOnLine>())
                    report("templates/" + name + ".json", o.path(), "a replacement ship carries no GeneratorOnLine");
            });
        }
    }

private:
    // Only records the problem. A check that cannot go on without the thing it missed returns
    // right after the call.
    void report(const std::string& file, const std::string& object, std::string message) {
        problems_.push_back({file, object, "", std::move(message)});
    }
    void report(const SceneObject& o, std::string message) { report(file_, o.path(), std::move(message)); }

    // Gives the first match in tree order, so a second object of the same name goes unnoticed. A
    // missing one is reported here, which is why callers test for null and add no message of their
    // own.
    SceneObject* named(const std::string& name) {
        SceneObject* found = nullptr;
        for (auto& r : *roots_) {
            forEachInTree(*r, [&](SceneObject& o) {
                if (!found && o.name() == name) found = &o;
            });
        }
        if (!found) report(file_, "", "a run scene needs an object named '" + name + "'");
        return found;
    }

    // Checks nothing yet: it notes the name for templates. An object without a template name is
    // noted under its own name, a null reference is skipped, and a name noted before keeps its
    // first reason.
    void endsItself(const engine::Ref& t, const std::string& why) {
        if (t && !t->templateName().empty()) selfRemoving_.emplace(t->templateName(), why);
        if (t && t->templateName().empty()) selfRemoving_.emplace(t->name(), why);
    }
    static std::string templName(const engine::Ref& t) {
        return t ? (t->templateName().empty() ? t->name() : t->templateName()) : std::string();
    }

    // The main camera comes first because the markers, buttons, colours and placed elements are
    // all judged against it; without one the rest of the scene is skipped.
    void checkContract(bool timerMode) {
        SceneObject* camera = nullptr;
        for (auto& r : *roots_) {
            forEachInTree(*r, [&](SceneObject& o) {
                if (!camera && o.hasCamera() && o.camera().main) camera = &o;
            });
        }
        if (!camera) return report(file_, "", "a run scene needs a main camera");
        auto* colours = camera->find<ColorMainGenerate>();
        if (!colours) report(*camera, "the main camera carries ColorMainGenerate");
        bool cameraWay = false;
        for (auto& r : *roots_)
            forEachInTree(*r, [&](SceneObject& o) { cameraWay = cameraWay || o.find<CameraWay>(); });
        if (!cameraWay) report(file_, "", "a run scene needs a CameraWay");

        for (const char* n : {objects::TextGold, objects::lvl_progress}) {
            if (SceneObject* o = named(n); o && !o->hasText()) report(*o, "needs a text label");
        }
        if (timerMode) {
            if (SceneObject* o = named(objects::besttime_text); o && !o->hasText()) report(*o, "needs a text label");
        }
        for (const char* n : {objects::GoldIco, objects::bg}) {
            if (SceneObject* o = named(n); o && !o->hasSprite()) report(*o, "needs a sprite");
        }
        if (SceneObject* o = named(objects::Trail_hero); o && !o->hasTrail()) report(*o, "needs a trail");
        for (const char* n : {objects::left_side, objects::right_side}) {
            SceneObject* o = named(n);
            bool underCamera = false;
            // Climbs from the marker's parent to the top, so the camera may be a distant ancestor
            // and not just the direct parent.
            for (SceneObject* a = o ? o->parent() : nullptr; a; a = a->parent())
                underCamera = underCamera || a == camera;
            if (o && !underCamera) report(*o, "the side markers travel with the camera, so lasers stay on screen");
        }
        for (const char* n : {buttons::b_stop, buttons::b_pause}) {
            if (SceneObject* o = named(n); o && (!o->hasBody() || o->body().colliders.empty() || !o->hasSprite()))
                report(*o, "a button needs a sprite and a collider for the hit test");
        }
        // Index 0 is the running picture and index 1 the paused one; the size is tested before
        // either is read.
        if (SceneObject* pause = named(buttons::b_pause)) {
            auto* bank = pause->find<Texture_bank>();
            if (!bank || bank->sprites.size() < 2 || !bank->sprites[0] || !bank->sprites[1])
                report(*pause, "needs a Texture_bank with the running and the paused picture");
        }
        checkButtonsApart(*camera);
        checkOverlays();
        if (colours) checkColours(*camera, *colours);
        SceneObject* hero = named(objects::hero);
        // Has to run before checkGenerator, which reaches checkPlacedElements and there uses the
        // height this stores in heroY_.
        if (hero) checkHero(*hero);
        if (SceneObject* gen = named(objects::GENERATION)) {
            if (auto* g = gen->find<Gener>()) {
                checkGenerator(*gen, *g, hero, *camera);
            } else {
                report(*gen, "carries the Gener");
            }
        }
    }

    // A button's hit area in screen pixels of the game: its first box collider, scaled.
    std::optional<Box> hitArea(SceneObject& button, float pixelsPerUnit) {
        // Nothing comes back for a button without a collider or with a first collider that is not
        // a box; further colliders are not looked at. The edges are world coordinates times the
        // scale, not measured from a corner of the screen, which is enough for sizes and gaps.
        if (!button.hasBody() || button.body().colliders.empty()) return std::nullopt;
        const engine::physics::Shape& shape = button.body().colliders.front().shape;
        if (shape.kind != engine::physics::Shape::Kind::Box) return std::nullopt;
        const engine::Vec3 scale = button.lossyScale(), at = button.position();
        const float w = std::abs(shape.size.x * scale.x) * pixelsPerUnit;
        const float h = std::abs(shape.size.y * scale.y) * pixelsPerUnit;
        const float x = (at.x + shape.offset.x * scale.x) * pixelsPerUnit;
        const float y = (at.y + shape.offset.y * scale.y) * pixelsPerUnit;
        return Box{x - w / 2, x + w / 2, y - h / 2, y + h / 2, true};
    }

    // Stop and pause large enough for a finger and far enough apart that one is not hit for
    // the other.
    void checkButtonsApart(SceneObject& camera) {
        // orthographicSize is half the height of the view, and the game is taken as 800 pixels
        // high. A size of 5 gives 800 / 10 = 80 pixels per unit, so a 60-pixel button is 0.75
        // units.
        const float ppu = 800.0f / (2 * camera.camera().orthographicSize);
        SceneObject* stop = named(buttons::b_stop);
        SceneObject* pause = named(buttons::b_pause);
        if (!stop || !pause) return;
        const std::optional<Box> s = hitArea(*stop, ppu), p = hitArea(*pause, ppu);
        for (const auto& [o, box] : {std::pair{stop, s}, std::pair{pause, p}}) {
            if (!box) {
                report(*o, "the button's hit area is a box collider");
            } else if (box->x1 - box->x0 < kButtonPixels - kEps || box->y1 - box->y0 < kButtonPixels - kEps) {
                report(*o,
                       "the button's hit area is at least 60 game pixels (48 CSS pixels on a small phone) each way");
            }
        }
        if (!s || !p) return;
        // On each axis the gap is negative when the two overlap there, and the larger gap decides,
        // since being apart on one axis is enough. Stop at x 0 to 60 and pause at x 85 to 145 on
        // the same height give gapX 25 and gapY -60: 25 passes.
        const float gapX = std::max(s->x0 - p->x1, p->x0 - s->x1), gapY = std::max(s->y0 - p->y1, p->y0 - s->y1);
        if (std::max(gapX, gapY) < kButtonGapPixels - kEps)
            report(*stop, "stop and pause are at least 20 game pixels (16 CSS pixels on a small phone) apart");
    }

    // What RunOverlays finds under "overlays": its parts, the labels it writes.
    void checkOverlays() {
        SceneObject* overlays = named(objects::overlays);
        if (!overlays) return;
        if (!overlays->find<RunOverlays>()) report(*overlays, "carries RunOverlays");
        // Looks at direct children only, as the child lookup in RunOverlays does. That one throws
        // when a part is missing, so a part moved a level deeper must be reported here.
        auto part = [&](SceneObject& parent, const char* name) -> SceneObject* {
            for (const auto& c : parent.children()) {
                if (c->name() == name) return c.get();
            }
            report(parent, std::string("needs a child '") + name + "'");
            return nullptr;
        };
        SceneObject* pause = part(*overlays, objects::pause_overlay);
        SceneObject* death = part(*overlays, objects::death_overlay);
        if (SceneObject* ring = part(*overlays, objects::death_ring); ring && !ring->hasSprite())
            report(*ring, "needs a sprite");
        if (pause) {
            if (SceneObject* t = part(*pause, objects::pause_text); t && !t->hasText())
                report(*t, "needs a text label");
        }
        if (death) {
            for (const char* n :
                 {objects::death_main, objects::death_coins, objects::death_best, objects::death_new_best}) {
                if (SceneObject* t = part(*death, n); t && !t->hasText()) report(*t, "needs a text label");
            }
        }
    }

    void checkColours(SceneObject& camera, ColorMainGenerate& c) {
        if (static_cast<int>(c.bgcolor.size()) < kColouredLevels ||
            static_cast<int>(c.wallcolor.size()) < kColouredLevels)
            report(camera, "bgcolor and wallcolor need a colour for each of the levels 1 to 30");
        // Compares neighbours only, and one differing colour of the pair is enough. Entry i
        // belongs to level i + 1, so i = 1 compares levels 1 and 2, the numbers in the message.
        // The shorter table sets the end, so both reads stay in range.
        for (std::size_t i = 1; i < std::min(c.bgcolor.size(), c.wallcolor.size()); ++i) {
            if (c.bgcolor[i] == c.bgcolor[i - 1] && c.wallcolor[i] == c.wallcolor[i - 1])
                report(camera, "levels " + std::to_string(i) + " and " + std::to_string(i + 1) + " look the same");
        }
        engine::Template banner = c.TextLevel;
        auto* text = banner ? banner->find<TextLevel>() : nullptr;
        // The banner's start writes through textLvl and uses times as its delay, so both have to
        // be set in the template.
        if (!text || !text->textLvl || !text->textLvl->hasText() || !(text->times > 0))
            report(camera, "TextLevel names a banner whose TextLevel has a lifetime and a text label");
        endsItself(banner, "the level banner");
    }

    // The materials of the run: the hero is a dynamic round body with fixed rotation, no
    // friction and no bounce, and the walls are static one-unit boxes without friction on
    // the element roots. Pressed sideways by the gravity, the hero slides up along the seams
    // of the walls without catching and lands on the far wall without bouncing off it.
    void checkHero(SceneObject& hero) {
        auto* control = hero.find<Control>();
        if (!control) return report(hero, "carries Control");
        if (!hero.hasSprite() || !hero.hasAudio() || !hero.audio().clip)
            report(hero, "needs a sprite and a jump sound");
        // Written as a negated range so that a speed that is not a number fails as well.
        if (!(control->speed > 0 && control->speed <= kMaxFirstSpeed))
            report(hero, "the first speed is above 0 and at most 4.6, so level 2 is faster than level 1");
        if (static_cast<int>(control->Sprites.size()) < kHeroes)
            report(hero, "Sprites needs a picture for each of the " + std::to_string(kHeroes) + " heroes of the shop");
        // Pictures are compared by address: eight entries of which two share a picture leave seven
        // in the set, and the sizes differ. A missing picture shows up as the null entry.
        std::set<const engine::Picture*> distinct;
        for (const auto& p : control->Sprites) distinct.insert(p.picture);
        if (distinct.size() != control->Sprites.size() || distinct.count(nullptr))
            report(hero, "every hero has a picture of its own");
        const bool round = hero.hasBody() && hero.body().def.type == engine::physics::BodyType::Dynamic &&
                           hero.body().def.fixedRotation && hero.body().colliders.size() == 1 &&
                           hero.body().colliders[0].shape.kind == engine::physics::Shape::Kind::Circle &&
                           hero.body().colliders[0].friction == 0 && hero.body().colliders[0].restitution == 0 &&
                           !hero.body().colliders[0].sensor;
        if (!round)
            report(hero,
                   "the hero is a dynamic body with fixed rotation and one round collider, no friction, no bounce");
        endsItself(control->DeathParticle, "the death effect");
        endsItself(control->GoldEff, "the coin effect");
        // Kept for checkPlacedElements, which measures from it how far up the track must reach.
        heroY_ = hero.localPosition().y;
    }

    void checkGenerator(SceneObject& gen, Gener& g, SceneObject* hero, SceneObject& camera) {
        if (g.Elements.size() < 21) report(gen, "Elements needs at least 21 track elements");
        for (std::size_t i = 0; i < g.Elements.size(); ++i) {
            if (!g.Elements[i]) report(gen, "Elements[" + std::to_string(i) + "] names no template");
        }
        // The size test guards the reads of 15 and 20, and the null tests guard the tag checks
        // below.
        if (g.Elements.size() >= 21 && g.Elements[0] && g.Elements[15] && g.Elements[20]) {
            const std::string e0 = templName(g.Elements[0]), e15 = templName(g.Elements[15]),
                              e20 = templName(g.Elements[20]);
            if (e0 == e15 || e0 == e20 || e15 == e20) report(gen, "elements 0, 15 and 20 are different templates");
            for (std::size_t i : {0u, 20u}) {
                // The retry of a "NoMore" draw ends on element 0 or 20: they never carry it.
                if (g.Elements[i]->compareTag(tags::NoMore))
                    report(gen, "element " + std::to_string(i) + " never carries the tag NoMore");
            }
            // The filler is the measure for the other elements: checkElement judges whether the
            // corridor is closed only once a filler is known.
            filler_ = g.Elements[0].get();
        }
        if (auto* laser = g.LaserGen ? g.LaserGen->find<LaserGeneration>() : nullptr) {
            if (!laser->laser || !laser->attention || !laser->SpeedTrail || !laser->SpeedTrail->find<MovementDown>())
                report(gen, "the laser sequence needs a laser, a warning and a speed streak with MovementDown");
            endsItself(laser->laser, "the laser");
            endsItself(laser->attention, "the warning");
            endsItself(laser->SpeedTrail, "the speed streak");
        } else {
            report(gen, "LaserGen names a template with LaserGeneration");
        }
        // Measured before the first checkElement call, which compares colliders with these faces.
        if (filler_) faces_ = wallFaces(*filler_);
        std::set<std::string> done;
        for (const auto& e : g.Elements) {
            // insert tells whether the name is new, so a template listed several times in Elements
            // is checked once. Its problems are filed under the template, not the scene.
            if (e && done.insert(templName(e)).second) checkElement(*e, "templates/" + templName(e) + ".json");
        }
        checkPlacedElements(gen, g, hero, camera);
    }

    void checkPlacedElements(SceneObject& gen, Gener& g, SceneObject* hero, SceneObject& camera) {
        std::vector<SceneObject*> placed;
        for (auto& r : *roots_) {
            // Only root objects count as placed elements; that is also why their local heights can
            // be compared directly.
            if (r->find<GeneratorOnLine>()) placed.push_back(r.get());
        }
        if (placed.empty()) return report(gen, "the scene places the first track elements");
        std::sort(placed.begin(), placed.end(),
                  [](SceneObject* a, SceneObject* b) { return a->localPosition().y < b->localPosition().y; });
        for (std::size_t i = 1; i < placed.size(); ++i) {
            // Heights 0, 1, 2 pass. In 0, 1, 2.5 the last step is off by 0.5 and is reported,
            // whether it leaves a gap or, when negative, an overlap.
            if (std::fabs(placed[i]->localPosition().y - placed[i - 1]->localPosition().y - 1) > kEps)
                report(*placed[i], "the placed elements stand one unit apart");
        }
        // Compares identity, not height: the reference must be the very object that sorts last.
        if (g.LastElement.get() != placed.back()) report(gen, "LastElement is the topmost placed element");
        const float top = placed.back()->localPosition().y;
        const float cameraTop = camera.localPosition().y + camera.camera().orthographicSize;
        // The higher of two lines counts. With the hero at -3 and a camera at 0 of size 5 they are
        // 6.8 and 5, so the top element must stand at 6.8 or above.
        if (hero && top < std::max(heroY_ + 9.8f, cameraTop))
            report(*placed.back(),
                   "the placed elements reach past the hero's ScaleWidth line and the top of the screen");
        for (SceneObject* p : placed) checkElement(*p, file_);
    }

    // Where the filler's walls face the corridor, left and right.
    std::pair<float, float> wallFaces(SceneObject& root) {
        // Starts far outside so that the first wall found narrows it, then keeps the innermost
        // edge on each side. Walls from -4 to -3 and from 3 to 4 give faces at -3 and 3. Sensors
        // are no walls, and a box across the centre line counts for neither side.
        float left = -1e9f, right = 1e9f;
        forEachInTree(root, [&](SceneObject& o) {
            for (const Box& b : boxesOf(o, root)) {
                if (b.sensor) continue;
                if (b.x1 <= 0) left = std::max(left, b.x1);
                if (b.x0 >= 0) right = std::min(right, b.x0);
            }
        });
        return {left, right};
    }

    void checkElement(SceneObject& root, const std::string& file) {
        const std::string saved = file_;
        // report names the file in file_, so it is swapped for the length of this check and put
        // back at the end. An early return in between would leave later problems under the wrong
        // file.
        file_ = file;
        if (countOf<GeneratorOnLine>(root) != 1)
            report(root, "a track element carries exactly one GeneratorOnLine on its root");
        if (root.find<GreenShipDestroy>() || root.find<BlackShip>() || root.compareTag(tags::Gold))
            report(root, "what destroys or replaces its object never sits on the element's root");
        if (root.find<decorations::ScaleWidth>())
            report(root, "ScaleWidth never sits on an element's root, which is mirrored");
        bool leftClosed = false, rightClosed = false;
        forEachInTree(root, [&](SceneObject& o) {
            if (&o != &root && o.find<GeneratorOnLine>())
                report(o, "GeneratorOnLine belongs on the element's root only");
            const auto boxes = boxesOf(o, root);
            if ((o.compareTag(tags::Enemy) || o.compareTag(tags::Gold)) && boxes.empty())
                report(o, "an object tagged Enemy or Gold owns the collider");
            if (auto* line = o.find<GoldLine>();
                line && (!line->Ship || !line->Ship->hasBody() || !line->Ship->hasSprite()))
                report(o, "GoldLine's Ship is the ship that owns the collider and the sprite");
            if (auto* line = o.find<GoldLine>()) endsItself(line->GoldParticle, "the GoldLine effect");
            if (o.find<decorations::ScaleWidth>()) {
                if (o.localScale().x != 1) report(o, "ScaleWidth widens to a scale of 1: the piece is designed at 1");
                // A piece without colliders leaves these bounds crossed, so its width comes out
                // negative and passes.
                float x0 = 1e9f, x1 = -1e9f;
                forEachInTree(o, [&](SceneObject& part) {
                    // Boxes are taken relative to the piece itself, which leaves out its own
                    // scale: this is the width it has once widened to 1.
                    for (const Box& b : boxesOf(part, o)) {
                        x0 = std::min(x0, b.x0);
                        x1 = std::max(x1, b.x1);
                    }
                });
                if (x1 - x0 > 1 + kEps) report(o, "ScaleWidth sits on a piece at most one unit wide");
            }
            if (o.find<RedShipSwitch>()) {
                engine::Vec3 p, s;
                // Adds up the offsets of all parents below the root, so a ship at x 0 inside a
                // shifted parent is caught too.
                relative(o, root, p, s);
                if (std::fabs(p.x) > kEps) report(o, "RedShipSwitch's object has its origin on the centre line");
                endsItself(o.find<RedShipSwitch>()->particl, "the red ship's effect");
            }
            if (auto* black = o.find<BlackShip>()) {
                if (black->ships.size() < 10) report(o, "BlackShip needs at least 10 ships");
                for (const auto& s : black->ships) {
                    // Empty slots are allowed, though they count towards the ten.
                    if (!s) continue;
                    replacements_.insert(templName(s));
                    endsItself(s, "a replacement ship");
                }
                endsItself(black->effect, "the black ship's effect");
            }
            for (const Box& b : boxes) {
                if (b.y0 < -0.5f - kEps || b.y1 > 0.5f + kEps)
                    report(o, "a track element is one unit tall: its colliders stay within it");
                // One collider has to span the full height by itself; two half-height boxes on top
                // of each other do not close a side.
                const bool fullHeight = b.y0 <= -0.5f + kEps && b.y1 >= 0.5f - kEps;
                // A side is closed by a solid wall at the corridor's face or by an enemy there.
                const bool blocks = !b.sensor || o.compareTag(tags::Enemy);
                // The box must reach the face from both directions: with the face at -3, a wall
                // from -4 to -3 closes the left side, while one from -5 to -4 stands back and
                // leaves a gap. An enemy from -4.5 to -3 closes it as a wall would, even as a
                // sensor.
                if (fullHeight && blocks && b.x0 <= faces_.first + kEps && b.x1 >= faces_.first - kEps)
                    leftClosed = true;
                if (fullHeight && blocks && b.x0 <= faces_.second + kEps && b.x1 >= faces_.second - kEps)
                    rightClosed = true;
            }
        });
        if (filler_ && (!leftClosed || !rightClosed))
            report(root, "every wall gap has an Enemy behind it, so no hero leaves the corridor");
        file_ = saved;
    }

    const engine::SceneLibrary& lib_;
    std::vector<engine::Problem>& problems_;
    std::string file_;
    // Set only while scene runs, so named and the checks that walk the scene cannot be used from
    // templates.
    std::vector<std::shared_ptr<SceneObject>>* roots_ = nullptr;
    SceneObject* filler_ = nullptr;
    std::pair<float, float> faces_{0, 0};
    float heroY_ = 0;
    // Template name to the words that describe it in a message. Being a map, it also keeps an
    // effect used in both scenes from being checked twice.
    std::map<std::string, std::string> selfRemoving_;
    std::set<std::string> replacements_;
};

}  // namespace

// Adds to `problems` and leaves what is already in it. The second scene is checked even when the
// first one is missing, and only the timer scene is asked for the best-time label.
void checkScenes(const engine::SceneLibrary& library, std::vector<engine::Problem>& problems) {
    Checker checker(library, problems);
    checker.scene(scenes::run, false);
    checker.scene(scenes::timelaps, true);
    checker.templates();
}

}  // namespace run
