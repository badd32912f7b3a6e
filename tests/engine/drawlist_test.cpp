// The frame as plain shapes: letterbox, camera mapping, draw order, pictures, labels, trails,
// the full cover and overlays.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/draw/DrawList.h"
#include "tests/support/EngineFixture.h"

using nlohmann::json;

namespace {

const json kPictures = {
    {"square", {{"shapes", json::array({{{"type", "rect"}, {"w", 1}, {"h", 1}, {"color", {1, 0.5, 1}}}})}}},
    {"tilted", {{"shapes", json::array({{{"type", "rect"}, {"w", 1}, {"h", 1}, {"angle", 45}}})}}},
    {"disc", {{"shapes", json::array({{{"type", "circle"}, {"radius", 0.5}}})}}},
    {"pill", {{"shapes", json::array({{{"type", "roundrect"}, {"w", 1}, {"h", 1}, {"radius", 0.25}}})}}},
    {"sharp", {{"shapes", json::array({{{"type", "roundrect"}, {"w", 1}, {"h", 1}, {"radius", 0}}})}}},
    {"full", {{"shapes", json::array({{{"type", "rect"}, {"w", 100}, {"h", 100}}})}}},
    // A yellow face in a dark rim: yellow is what it shows most.
    {"face",
     {{"shapes", json::array({{{"type", "circle"}, {"radius", 0.5}, {"color", {0.1, 0.1, 0.1}}},
                              {{"type", "circle"}, {"radius", 0.42}, {"color", {1, 0.8, 0}}}})}}},
};

json camera() { return {{"name", "cam"}, {"camera", {{"size", 5}, {"background", {0.2, 0.4, 0.6}}, {"main", true}}}}; }

json sprite(const std::string& name, const std::string& picture, int order, json position = {0, 0}) {
    return {{"name", name},
            {"position", position},
            {"sprite", {{"picture", picture}, {"order", order}, {"color", {1, 1, 1, 1}}}}};
}

struct DrawListTest : ::testing::Test {
    testing_support::EngineFixture f;
    engine::DrawList list;

    void scene(json objects) {
        f.build([](engine::Registry&) {}, {{"s", {{"objects", objects}}}}, {}, kPictures);
        f.engine->loadScene(0);
        f.frames(1);
    }
    std::vector<engine::Vec2> pointsOf(const engine::DrawList::Fill& fill) const {
        return {list.points().begin() + fill.first, list.points().begin() + fill.first + fill.count};
    }
};

TEST(Letterbox, FitsTheGameCentredIntoAnyOutput) {
    struct Case {
        float w, h, x, y, scale;
    };
    const Case cases[] = {
        {450, 800, 0, 0, 1}, {900, 800, 225, 0, 1}, {900, 2000, 0, 200, 2}, {1080, 2400, 0, 240, 2.4f}};
    for (const Case& c : cases) {
        const engine::Letterbox b = engine::letterboxFor({450, 800}, c.w, c.h);
        EXPECT_FLOAT_EQ(b.x, c.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.y, c.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.scale, c.scale) << c.w << "x" << c.h;
        const engine::Vec2 back = b.toGame(b.toOutput({100, 700}));
        EXPECT_NEAR(back.x, 100, 1e-3);
        EXPECT_NEAR(back.y, 700, 1e-3);
    }
}

TEST_F(DrawListTest, ShapesFollowTheCameraTheScaleAndTheTintInDrawOrder) {
    json a = sprite("a", "square", 2, {1, 2});
    a["scale"] = {2, 1};
    a["sprite"]["color"] = {0.5, 1, 1, 1};
    json hidden = sprite("hidden", "square", 0);
    hidden["active"] = false;
    hidden["children"] = json::array({sprite("child of hidden", "square", 0)});
    scene(json::array({camera(), a, sprite("b", "square", 1), sprite("c", "square", 1, {-1, 0}), hidden}));
    // 900 x 800: the game's 450 x 800 sits in the middle at scale 1, 80 pixels per world unit.
    list.build(*f.engine, 900, 800);
    EXPECT_FLOAT_EQ(list.area().x, 225);
    EXPECT_FLOAT_EQ(list.area().w, 450);
    ASSERT_EQ(list.fills().size(), 3u);
    // Order 1 before order 2; equal orders in hierarchy order (b before c).
    const auto b = pointsOf(list.fills()[0]), c = pointsOf(list.fills()[1]), aPts = pointsOf(list.fills()[2]);
    EXPECT_FLOAT_EQ(b[0].x, 410);
    EXPECT_FLOAT_EQ(c[0].x, 330);
    ASSERT_TRUE(list.fills()[2].gridRect);
    EXPECT_FLOAT_EQ(aPts[0].x, 450);  // centre 450 + 80, half width 80
    EXPECT_FLOAT_EQ(aPts[0].y, 200);  // centre 400 - 160, half height 40
    EXPECT_FLOAT_EQ(aPts[2].x, 610);
    EXPECT_FLOAT_EQ(aPts[2].y, 280);
    const engine::Color tint = list.fills()[2].color;
    EXPECT_FLOAT_EQ(tint.r, 0.5f);
    EXPECT_FLOAT_EQ(tint.g, 0.5f);
    EXPECT_FLOAT_EQ(tint.b, 1);
    EXPECT_FALSE(list.covered());
    EXPECT_GT(list.top().b, list.bottom().b) << "lighter toward the top";
    EXPECT_LT(list.bars().b, list.bottom().b);
}

TEST_F(DrawListTest, TurnedRectanglesAndCirclesArePolygonsAndWhatIsOffScreenIsLeftOut) {
    scene(json::array(
        {camera(), sprite("t", "tilted", 0), sprite("d", "disc", 1, {1, 0}), sprite("far", "square", 2, {100, 0})}));
    list.build(*f.engine, 450, 800);
    ASSERT_EQ(list.fills().size(), 2u);
    const auto t = pointsOf(list.fills()[0]);
    EXPECT_FALSE(list.fills()[0].gridRect);
    ASSERT_EQ(t.size(), 4u);
    // A unit square turned by 45 degrees: corners on the axes, half a diagonal from the centre.
    const float halfDiagonal = 80 * std::sqrt(0.5f);
    EXPECT_NEAR(std::fabs(t[0].x - 225) + std::fabs(t[0].y - 400), halfDiagonal, 0.01);
    const auto d = pointsOf(list.fills()[1]);
    EXPECT_GE(d.size(), 8u);
    for (const engine::Vec2& p : d) EXPECT_NEAR(std::hypot(p.x - 305, p.y - 400), 40, 0.01);
}

// A round rect keeps circular corners of a quarter of its shorter side, however the sprite
// stretches or turns it, with a few corners each. Upright it is a band on whole pixels between
// two caps that hold the corners, the pieces neither gapping nor overlapping; turned, one
// polygon; without a radius, a plain rectangle.
TEST_F(DrawListTest, RoundRectsKeepRoundCornersAtAnySizeAndTurn) {
    struct Case {
        json size;
        float turn, width, height;  // the drawn size in pixels (80 per world unit)
        std::size_t fills;
    };
    const Case cases[] = {
        {{4, 1}, 0, 320, 80, 3}, {{1, 2}, 0, 80, 160, 3}, {{3, 1}, 90, 240, 80, 3}, {{0.25, 0.25}, 30, 20, 20, 1}};
    for (const Case& c : cases) {
        json button = sprite("b", "pill", 0);
        button["sprite"]["size"] = c.size;
        button["rotation"] = c.turn;
        scene(json::array({camera(), button}));
        list.build(*f.engine, 450, 800);
        ASSERT_EQ(list.fills().size(), c.fills) << c.size;
        const float r = 0.25f * std::min(c.width, c.height);
        const float t = c.turn * 3.14159265f / 180;
        float area = 0;
        std::size_t corners = 0;
        for (const auto& fill : list.fills()) {
            const auto pts = pointsOf(fill);
            corners += pts.size();
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const engine::Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
                area += (a.x * b.y - b.x * a.y) / 2;
                // In the shape's own frame every point lies on the rect's sides or on a corner's circle.
                const float dx = a.x - 225, dy = 400 - a.y;
                const float u = std::fabs(dx * std::cos(t) + dy * std::sin(t)),
                            v = std::fabs(-dx * std::sin(t) + dy * std::cos(t));
                const float cu = c.width / 2 - r, cv = c.height / 2 - r;
                if (u > cu + 0.01f && v > cv + 0.01f)
                    EXPECT_NEAR(std::hypot(u - cu, v - cv), r, 0.01) << c.size;
                else
                    EXPECT_LE(std::max(u - c.width / 2, v - c.height / 2), 0.01) << c.size;
            }
        }
        EXPECT_LE(corners, 32u) << "few corners";
        const float round = c.width * c.height - (4 - 3.14159265f) * r * r;
        // Within a third of a pixel of round along the corners' arcs, and no gap or overlap elsewhere.
        EXPECT_NEAR(std::fabs(area), round, 0.35 * 2 * 3.14159265 * r + 1) << c.size << ": the pieces cover it once";
    }
    scene(json::array({camera(), sprite("s", "sharp", 0)}));
    list.build(*f.engine, 450, 800);
    ASSERT_EQ(list.fills().size(), 1u);
    EXPECT_EQ(list.fills()[0].count, 4u);
    EXPECT_TRUE(list.fills()[0].gridRect);
}

TEST_F(DrawListTest, AnOpaqueCoverHidesWhatCameBeforeButOverlaysStayOnTop) {
    json cover = sprite("cover", "full", 5);
    scene(json::array({camera(), sprite("under", "square", 1), cover, sprite("over", "square", 6)}));
    list.build(*f.engine, 450, 800);
    EXPECT_TRUE(list.covered());
    ASSERT_EQ(list.fills().size(), 2u) << "the cover and what is over it";
    list.addOverlayRect(0, 0, 450, 800, {0, 0, 0, 1});
    list.addOverlayText("Test ad", 30, 225, 330, {0, 0, 0, 1});
    EXPECT_EQ(list.sceneFills(), 2u);
    ASSERT_EQ(list.fills().size(), 3u);
    ASSERT_EQ(list.labels().size(), 1u);
    EXPECT_FLOAT_EQ(list.labels()[0].at.y, 330);
}

TEST_F(DrawListTest, LabelsTakeTheirSizeAnchorAndTurn) {
    json upright = {
        {"name", "score"},
        {"position", {0, 1}},
        {"text", {{"text", "12"}, {"size", 0.5}, {"anchor", "left"}, {"order", 3}, {"color", {1, 1, 1, 1}}}}};
    json turned = {{"name", "turned"},
                   {"rotation", 90},
                   {"scale", {-2, 2}},
                   {"text", {{"text", "up"}, {"size", 0.5}, {"order", 1}}}};
    json empty = {{"name", "empty"}, {"text", {{"text", ""}}}};
    scene(json::array({camera(), upright, turned, empty}));
    list.build(*f.engine, 900, 1600);  // scale 2: 160 pixels per world unit
    ASSERT_EQ(list.labels().size(), 2u);
    const auto& t = list.labels()[0];
    const auto& u = list.labels()[1];
    EXPECT_EQ(t.text, "up");
    EXPECT_FLOAT_EQ(t.px, 0.5f * 2 * 160);
    EXPECT_NEAR(t.angle, -M_PI / 2, 1e-5) << "a quarter turn counter-clockwise in the world";
    EXPECT_FLOAT_EQ(t.stretch, 1);
    EXPECT_EQ(u.text, "12");
    EXPECT_EQ(u.anchor, engine::TextLabel::Anchor::Left);
    EXPECT_FLOAT_EQ(u.px, 80);
    EXPECT_FLOAT_EQ(u.at.x, 450);
    EXPECT_FLOAT_EQ(u.at.y, 640);
    EXPECT_TRUE(u.shadow);
}

// Fills and labels as forEachInOrder hands them out: "f<n>" and "l<text>".
std::vector<std::string> drawingOrder(const engine::DrawList& list) {
    std::vector<std::string> out;
    list.forEachInOrder([&](std::size_t k) { out.push_back("f" + std::to_string(k)); },
                        [&](std::size_t k) { out.push_back("l" + list.labels()[k].text); });
    return out;
}

TEST_F(DrawListTest, LabelsTakeTheirPlaceAmongTheShapesAndACoverHidesThoseUnderIt) {
    auto text = [](const std::string& name, int order) {
        return json{{"name", name}, {"text", {{"text", name}, {"size", 0.5}, {"order", order}}}};
    };
    // Equal orders keep hierarchy order: the label "b" on the shape "s2" comes after it.
    json s2 = sprite("s2", "square", 3, {1, 0});
    s2["text"] = {{"text", "b"}, {"size", 0.5}, {"order", 3}};
    scene(
        json::array({camera(), text("a", 2), sprite("s1", "square", 1), s2, text("c", 9), sprite("s3", "square", 5)}));
    list.build(*f.engine, 450, 800);
    using V = std::vector<std::string>;
    EXPECT_EQ(drawingOrder(list), (V{"f0", "la", "f1", "lb", "f2", "lc"}));
    const std::uint64_t before = list.fingerprint();
    f.obj("c").text().order = 4;
    list.build(*f.engine, 450, 800);
    EXPECT_EQ(drawingOrder(list), (V{"f0", "la", "f1", "lb", "lc", "f2"}));
    EXPECT_NE(list.fingerprint(), before) << "the same shapes and labels in another order";

    // An opaque cover drops the labels under it with the shapes; the ads come after the scene.
    scene(json::array({camera(), text("under", 1), sprite("cover", "full", 5), text("over", 6)}));
    list.build(*f.engine, 450, 800);
    list.addOverlayRect(0, 760, 450, 40, {0.5f, 0.5f, 0.5f, 1});
    list.addOverlayText("ad", 18, 225, 780, {0, 0, 0, 1});
    list.addOverlayRect(0, 0, 450, 800, {0, 0, 0, 0.8f});
    EXPECT_TRUE(list.covered());
    EXPECT_EQ(drawingOrder(list), (V{"f0", "lover", "f1", "lad", "f2"}));
}

TEST_F(DrawListTest, ATrailFadesTowardItsOldestPointAndTheFingerprintSeesMovement) {
    json mover = {{"name", "mover"}, {"trail", {{"time", 1}, {"width", 0.2}, {"color", {1, 1, 1, 1}}}}};
    scene(json::array({camera(), mover}));
    engine::SceneObject& m = f.obj("mover");
    for (int i = 0; i < 4; ++i) {
        m.setPosition({0, static_cast<float>(i) * 0.5f, 0});
        f.frames(6);  // a tenth of a second apart
    }
    list.build(*f.engine, 450, 800);
    const std::uint64_t first = list.fingerprint();
    ASSERT_EQ(list.fills().size(), 3u) << "three quads between four points";
    EXPECT_LT(list.fills()[0].color.a, list.fills()[2].color.a);
    list.build(*f.engine, 450, 800);
    EXPECT_EQ(list.fingerprint(), first);
    m.setPosition({0.5f, 1.5f, 0});
    list.build(*f.engine, 450, 800);
    EXPECT_NE(list.fingerprint(), first);

    // A textured trail takes the colour its picture shows most, not its first shape's.
    m.trail().texture = engine::PictureRef{f.engine->assets().picture("face")};
    list.build(*f.engine, 450, 800);
    ASSERT_FALSE(list.fills().empty());
    const engine::Color c = list.fills().back().color;
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 0.8f);
    EXPECT_FLOAT_EQ(c.b, 0);
}

}  // namespace

namespace {

// A camera whose scenery goes up to draw order 1, over a backdrop (order 0) as large as the
// view, a wall tile (order 1) across the view's top edge, and a ship (order 5) across it too.
json bandScene() {
    json cam = camera();
    cam["camera"]["band_order"] = 1;
    json backdrop = sprite("backdrop", "square", 0);
    backdrop["scale"] = {5.7, 10.2};  // the view is 5.625 x 10 units
    json wall = sprite("wall", "square", 1, {-2, 4.8});
    json ship = sprite("ship", "square", 5, {2, 4.8});
    return json::array({cam, backdrop, wall, ship});
}

TEST(Letterbox, KeepsTheGameInsideTheSafeAreaAndCentredInIt) {
    // A phone of 390 x 844 with a notch above (47) and the home indicator below (34).
    const engine::Letterbox b = engine::letterboxFor({450, 800}, 390, 844, {47, 0, 34, 0});
    EXPECT_FLOAT_EQ(b.scale, 390.0f / 450);
    EXPECT_FLOAT_EQ(b.y, 47 + (844 - 47 - 34 - 800 * b.scale) / 2);
    // Sideways, with the notch at the left: only the safe width counts.
    const engine::Letterbox side = engine::letterboxFor({450, 800}, 844, 390, {0, 47, 21, 47});
    EXPECT_FLOAT_EQ(side.scale, (390.0f - 21) / 800);
    EXPECT_FLOAT_EQ(side.x, 47 + (844 - 94 - 450 * side.scale) / 2);
    EXPECT_FLOAT_EQ(side.y, 0);
}

// Room kept below the area (a banner's band): a band that holds it leaves the game centred; one
// a little short (above a home indicator) lifts the game by what is missing; a screen of the
// game's own shape shrinks the game and puts it at the top.
TEST(Letterbox, LeavesTheRoomAskedForBelowTheGame) {
    struct Case {
        const char* what;
        float w, h;
        engine::Insets safe;
        float scale, y;
    };
    const Case cases[] = {
        {"a tall phone: the band below holds it", 390, 844, {}, 390.0f / 450, (844 - 800 * 390.0f / 450) / 2},
        {"a tall phone with a notch and a home indicator",
         390,
         844,
         {47, 0, 34, 0},
         390.0f / 450,
         844 - 34 - 850 * 390.0f / 450},
        {"a phone of the game's shape", 360, 640, {}, 640.0f / 850, 0},
        {"the same with a status bar", 360, 640, {24, 0, 0, 0}, 616.0f / 850, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const engine::Letterbox b = engine::letterboxFor({450, 800}, c.w, c.h, c.safe, 50);
        EXPECT_FLOAT_EQ(b.scale, c.scale);
        EXPECT_FLOAT_EQ(b.y, c.y);
        EXPECT_FLOAT_EQ(b.x, c.safe.left + (c.w - 450 * b.scale) / 2);
        EXPECT_GE(c.h - c.safe.bottom - (b.y + 800 * b.scale), 50 * b.scale - 1e-3f) << "the room is there";
    }
}

TEST_F(DrawListTest, FilledBandsCarryTheBackgroundAndTheSceneryAtTheEdgesButNothingElse) {
    scene(bandScene());
    // 450 x 1000: 100 pixels above and below the game (80 pixels per unit).
    list.build(*f.engine, 450, 1000, {true, {}});
    ASSERT_TRUE(list.filledBands());
    EXPECT_FLOAT_EQ(list.area().y, 100);
    // The gradient runs over the whole output: the same run as in the area, continued.
    EXPECT_FLOAT_EQ(list.gradient().y, 0);
    EXPECT_FLOAT_EQ(list.gradient().h, 1000);
    EXPECT_GT(list.top().b, list.bottom().b);
    // The band's scenery: the backdrop tiled over the output, the wall repeated upward across
    // the top band, never the ship.
    std::size_t wallCopies = 0;
    float highest = 1e9f;
    for (std::size_t k = 0; k < list.bandFills(); ++k) {
        const auto p = pointsOf(list.fills()[k]);
        const float w = p[2].x - p[0].x;
        if (std::fabs(w - 80) < 1) {  // a unit square: the wall (the ship is never among them)
            ++wallCopies;
            highest = std::min(highest, p[0].y);
            EXPECT_FLOAT_EQ(p[0].x, 225 - 2 * 80 - 40) << "straight above the wall";
        }
    }
    EXPECT_GE(wallCopies, 2u) << "the wall itself where it reaches over the edge, and a copy a tile higher";
    EXPECT_LE(highest, 0) << "up to the output's top";
    const auto isShipSized = [&](std::size_t from, std::size_t to) {
        std::size_t n = 0;
        for (std::size_t k = from; k < to; ++k)
            n += std::fabs(pointsOf(list.fills()[k])[2].x - pointsOf(list.fills()[k])[0].x - 80) < 1;
        return n;
    };
    EXPECT_EQ(isShipSized(list.bandFills(), list.sceneFills()), 2u)
        << "the scene has its wall and its ship, cut to the area";
    EXPECT_TRUE(list.covered()) << "the backdrop covers the area";

    // Bare bars ask for nothing of it: no band scenery, the gradient in the area only.
    list.build(*f.engine, 450, 1000);
    EXPECT_FALSE(list.filledBands());
    EXPECT_EQ(list.bandFills(), 0u);
    EXPECT_FLOAT_EQ(list.gradient().y, 100);
    EXPECT_FLOAT_EQ(list.gradient().h, 800);
}

TEST_F(DrawListTest, AShadeOverTheWholeAreaVeilsTheBandsTooTheBackdropDoesNot) {
    json objects = bandScene();
    json shade = sprite("shade", "square", 9);
    shade["scale"] = {6, 11};
    shade["sprite"]["color"] = {0, 0, 0, 0.5};
    json card = sprite("card", "square", 10);  // over part of the area only
    card["sprite"]["color"] = {0, 0, 0, 0.5};
    objects.push_back(shade);
    objects.push_back(card);
    scene(objects);
    list.build(*f.engine, 450, 1000, {true, {}});
    ASSERT_EQ(list.veils().size(), 1u);
    EXPECT_FLOAT_EQ(list.veils()[0].a, 0.5f);
    EXPECT_FLOAT_EQ(list.veils()[0].r, 0);
    list.build(*f.engine, 450, 1000);
    EXPECT_TRUE(list.veils().empty()) << "bars need no veil";
}

TEST_F(DrawListTest, WithoutABandOrderTheBandsShowTheBackgroundAlone) {
    json objects = bandScene();
    objects[0]["camera"].erase("band_order");
    scene(objects);
    list.build(*f.engine, 900, 800, {true, {}});
    EXPECT_FLOAT_EQ(list.area().x, 225);
    EXPECT_EQ(list.bandFills(), 0u);
    EXPECT_FLOAT_EQ(list.gradient().w, 900);
}

}  // namespace
