// The software painter: a frame painted over the last one only where it changed looks exactly
// like the frame painted from nothing; labels sit where their anchor puts them and take their
// place in the draw order, so a shade over them dims them as it dims the shapes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

#include "engine/draw/FramePainter.h"
#include "tests/support/BlockText.h"
#include "tests/support/EngineFixture.h"

using nlohmann::json;

namespace {

using testing_support::BlockText;

const json kPictures = {
    {"square", {{"shapes", json::array({{{"type", "rect"}, {"w", 1}, {"h", 1}, {"color", {1, 0.5, 0}}}})}}},
    {"disc", {{"shapes", json::array({{{"type", "circle"}, {"radius", 0.5}, {"color", {0, 1, 0, 0.5}}}})}}},
    {"ship",
     {{"shapes", json::array({{{"type", "polygon"},
                               {"points", {0, 0.5, 0.35, -0.4, 0, -0.2, -0.35, -0.4}},
                               {"color", {0.55, 0.7, 1, 0.8}}}})}}},
    {"button",
     {{"shapes", json::array({{{"type", "roundrect"}, {"w", 1}, {"h", 0.9}, {"radius", 0.3}, {"color", {1, 1, 0.4}}},
                              {{"type", "circle"}, {"radius", 0.2}, {"color", {0.1, 0.2, 0.9, 0.7}}}})}}},
};

json camera() { return {{"name", "cam"}, {"camera", {{"size", 5}, {"background", {0.2, 0.4, 0.6}}, {"main", true}}}}; }

json sprite(const std::string& name, const std::string& picture, int order, json position) {
    return {{"name", name},
            {"position", position},
            {"sprite", {{"picture", picture}, {"order", order}, {"color", {1, 1, 1, 1}}}}};
}

json label(const std::string& name, const std::string& text, const std::string& anchor, json position) {
    return {{"name", name},
            {"position", position},
            {"text", {{"text", text}, {"size", 0.5}, {"anchor", anchor}, {"color", {1, 1, 1, 1}}}}};
}

int differingPixels(const engine::Pixels& a, const engine::Pixels& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i) n += a.data[i] != b.data[i];
    return n;
}

int area(const std::vector<engine::PixelRect>& rects) {
    int n = 0;
    for (const auto& r : rects) n += r.width() * r.height();
    return n;
}

struct FramePainterTest : ::testing::Test {
    testing_support::EngineFixture f;
    BlockText text;
    engine::FramePainter painter{text};
    engine::DrawList list;

    void scene(json objects) {
        f.build([](engine::Registry&) {}, {{"s", {{"objects", objects}}}}, {}, kPictures);
        f.engine->loadScene(0);
        f.frames(1);
    }
    const std::vector<engine::PixelRect>& paint(int w = 450, int h = 800) {
        list.build(*f.engine, static_cast<float>(w), static_cast<float>(h));
        return painter.paint(list, w, h);
    }
    // The same frame painted by a painter that has never painted before.
    engine::Pixels fresh(int w = 450, int h = 800) {
        BlockText t;
        engine::FramePainter p(t);
        p.paint(list, w, h);
        return p.pixels();
    }
};

TEST_F(FramePainterTest, RepaintingOnlyWhatChangedGivesTheFramePaintedFromNothing) {
    scene(json::array({camera(), sprite("box", "square", 1, {0, 0}), sprite("disc", "disc", 2, {1, 1}),
                       label("score", "42", "center", {0, 3})}));
    // The first frame is the whole output; a frame that changes nothing sends nothing.
    ASSERT_EQ(area(paint()), 450 * 800);
    EXPECT_TRUE(paint().empty());

    struct Change {
        const char* what;
        std::function<void()> apply;
        bool small;  // touches a few tiles, not the whole output
    };
    const Change changes[] = {
        {"a shape moves",
         [&] {
             f.obj("box").setPosition({0.3f, -0.2f, 0});
         },
         true},
        {"a see-through disc slides over the box",
         [&] {
             f.obj("disc").setPosition({0.4f, 0, 0});
         },
         true},
        {"a label's text changes", [&] { f.obj("score").text().text = "43"; }, true},
        {"a shape's tint changes",
         [&] {
             f.obj("box").sprite().color = {0, 0, 1, 1};
         },
         true},
        {"the draw order swaps", [&] { f.obj("box").sprite().order = 3; }, true},
        {"the background changes",
         [&] {
             f.obj("cam").camera().background = {0.9f, 0.1f, 0.1f, 1};
         },
         false},
        {"the camera moves",
         [&] {
             f.obj("cam").setPosition({0, 0.5f, 0});
         },
         false},
        {"a label moves over the box",
         [&] {
             f.obj("score").setPosition({0.3f, -0.2f, 0});
             f.obj("score").text().order = 5;
         },
         true},
        {"the label slips under the box", [&] { f.obj("score").text().order = 0; }, true},
        {"the box slips under the label again", [&] { f.obj("box").sprite().order = -1; }, true},
    };
    for (const Change& c : changes) {
        c.apply();
        const int sent = area(paint());
        EXPECT_GT(sent, 0) << c.what;
        if (c.small) {
            EXPECT_LT(sent, 450 * 800 / 4) << c.what;
        }
        EXPECT_EQ(differingPixels(painter.pixels(), fresh()), 0) << c.what;
    }
}

// A panel that grows or shrinks repaints the tiles along its edges, not those it covers whole;
// what changes under an opaque panel, where it covers whole, repaints nothing.
TEST_F(FramePainterTest, APanelRepaintsAlongItsEdgesAndHidesWhatChangesUnderIt) {
    json panel = sprite("panel", "square", 5, {0, 0});
    panel["scale"] = {4, 3};  // 320 × 240 pixels
    json glow = sprite("glow", "disc", 1, {0, 0});
    scene(json::array({camera(), glow, panel, label("score", "42", "center", {0, 0.5})}));
    paint();
    struct Change {
        const char* what;
        std::function<void()> apply;
        int most;  // pixels repainted at most
    };
    const Change changes[] = {
        {"the glow under the panel fades", [&] { f.obj("glow").sprite().color.a = 0.4f; }, 0},
        {"the glow under the panel moves",
         [&] {
             f.obj("glow").setPosition({0.4f, -0.3f, 0});
         },
         0},
        {"the panel grows",
         [&] {
             f.obj("panel").setLocalScale({4.05f, 3.05f, 1});
         },
         320 * 240 / 3},
        {"the panel shrinks",
         [&] {
             f.obj("panel").setLocalScale({3.9f, 2.95f, 1});
         },
         320 * 240 / 3},
        {"the panel turns see-through", [&] { f.obj("panel").sprite().color.a = 0.5f; }, 450 * 800},
        {"the glow moves under the see-through panel",
         [&] {
             f.obj("glow").setPosition({-0.4f, 0.3f, 0});
         },
         450 * 800},
    };
    for (const Change& c : changes) {
        c.apply();
        EXPECT_LE(area(paint()), c.most) << c.what;
        EXPECT_EQ(differingPixels(painter.pixels(), fresh()), 0) << c.what;
    }
}

// Small shapes that keep their shape are drawn from coverage masks made once; what they paint
// stays within 8 levels a channel of filling their exact outlines, and only at their edges.
TEST_F(FramePainterTest, ShapesDrawnFromTheirMasksStayCloseToTheirExactFill) {
    json objects = json::array({camera()});
    const struct {
        const char* picture;
        float x, y, scale, turn;
    } sprites[] = {
        {"ship", 0.013f, 0.021f, 0.22f, 0}, {"ship", 1.137f, -2.049f, -0.22f, 180}, {"ship", -1.61f, 2.2f, 0.3f, 17},
        {"disc", 2.31f, 1.07f, 0.31f, 0},   {"button", -2.03f, -0.47f, 0.6f, 0},    {"button", 0.71f, 3.33f, 0.45f, 33},
        {"disc", -3.3f, -3.1f, 0.07f, 0},   {"ship", 3.05f, -3.72f, 0.12f, 271},
    };
    int n = 0;
    for (const auto& s : sprites) {
        json o = sprite("s" + std::to_string(n++), s.picture, 1, {s.x, s.y});
        o["scale"] = {s.scale, std::fabs(s.scale)};
        o["rotation"] = s.turn;
        objects.push_back(o);
    }
    scene(objects);
    // The background alone, then the shapes over it filled exactly, in the list's order.
    std::vector<engine::SceneObject*> shapes;
    for (int k = 0; k < n; ++k) shapes.push_back(&f.obj("s" + std::to_string(k)));
    for (engine::SceneObject* o : shapes) o->setActive(false);
    paint();
    engine::Pixels exact = painter.pixels();
    for (engine::SceneObject* o : shapes) o->setActive(true);
    paint();
    engine::Raster raster(exact);
    for (const engine::DrawList::Fill& fill : list.fills())
        raster.fillPolygon(list.points().data() + fill.first, fill.count, fill.color);
    // Painted once more whole: now from the masks the first painting made.
    EXPECT_EQ(painter.keptMasks(), 0u) << "a shape met once has no mask yet";
    painter.forget();
    paint();
    EXPECT_GE(painter.keptMasks(), std::size(sprites));
    int worst = 0, differ = 0;
    for (std::size_t i = 0; i < exact.data.size(); ++i) {
        const std::uint32_t a = exact.data[i], b = painter.pixels().data[i];
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
            worst = std::max(worst, d);
        }
        differ += a != b;
    }
    EXPECT_LE(worst, 8);
    EXPECT_LT(differ, 600) << "only edge pixels may differ";
    EXPECT_EQ(differingPixels(painter.pixels(), fresh()), 0);
}

TEST_F(FramePainterTest, ASizeChangeOrForgetPaintsTheWholeOutputAgain) {
    scene(json::array({camera(), sprite("box", "square", 1, {0, 0})}));
    paint();
    EXPECT_EQ(area(paint(900, 800)), 900 * 800);
    EXPECT_EQ(differingPixels(painter.pixels(), fresh(900, 800)), 0);
    // Letterboxed: the bars to the sides are darker than the background next to them.
    EXPECT_NE(painter.pixels().at(10, 400), painter.pixels().at(240, 400));
    painter.forget();
    EXPECT_EQ(area(paint(900, 800)), 900 * 800);
}

TEST_F(FramePainterTest, AnOverlayOverTheSceneAndItsRemovalRestoreTheScene) {
    scene(json::array({camera(), sprite("box", "square", 1, {0, 0})}));
    paint();
    const engine::Pixels before = painter.pixels();
    // A full-screen card, as an ad network's overlay draws one, with a caption.
    list.build(*f.engine, 450, 800);
    list.addOverlayRect(0, 0, 450, 800, {0.03f, 0.03f, 0.05f, 0.9f});
    list.addOverlayRect(45, 240, 360, 320, {0.9f, 0.9f, 0.92f, 1});
    list.addOverlayText("Card", 30, 225, 330, {0.2f, 0.2f, 0.25f, 1});
    painter.paint(list, 450, 800);
    EXPECT_NE(painter.pixels().at(225, 300), before.at(225, 300)) << "the card covers the middle";
    EXPECT_NE(painter.pixels().at(10, 10), before.at(10, 10)) << "the shade covers the corner";
    paint();
    EXPECT_EQ(differingPixels(painter.pixels(), before), 0);
}

TEST_F(FramePainterTest, AShadeDimsTheLabelsUnderItAsItDimsTheShapesAndNotWhatIsOverIt) {
    json shade = sprite("shade", "square", 10, {0, 0});
    shade["scale"] = {20, 20};
    shade["sprite"]["color"] = {0, 0, 0, 1};
    json under = label("under", "ab", "center", {0, 3});
    under["text"]["order"] = 5;
    json over = label("over", "ab", "center", {0, -3});
    over["text"]["order"] = 20;
    scene(json::array({camera(), sprite("box", "square", 1, {0, 0}), under, over, shade}));
    // Channels of a pixel as 0..255; the label's middle, the box's middle, the background.
    auto channels = [&](int x, int y) {
        const std::uint32_t p = painter.pixels().at(x, y);
        return std::array<int, 3>{static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff),
                                  static_cast<int>(p & 0xff)};
    };
    const int points[][2] = {{225, 160}, {225, 400}, {60, 700}};
    f.obj("shade").sprite().color.a = 0;
    paint();
    std::array<int, 3> lit[3];
    for (int i = 0; i < 3; ++i) lit[i] = channels(points[i][0], points[i][1]);
    const std::array<int, 3> overLit = channels(225, 640);
    ASSERT_EQ(lit[0][0], 255) << "the label is white";

    for (float alpha : {1.0f / 3, 0.5f, 1.0f}) {
        SCOPED_TRACE(alpha);
        f.obj("shade").sprite().color.a = alpha;
        paint();
        for (int i = 0; i < 3; ++i) {
            const std::array<int, 3> dim = channels(points[i][0], points[i][1]);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(dim[k], lit[i][k] * (1 - alpha), 1.5) << "point " << i;
        }
        EXPECT_EQ(channels(225, 640), overLit) << "the label over the shade stays lit";
        EXPECT_EQ(differingPixels(painter.pixels(), fresh()), 0);
    }
}

TEST_F(FramePainterTest, LabelsSitWhereTheirAnchorPutsThemWithAShadowBelow) {
    // 80 pixels per world unit: 0.5 units of text is a 40 px em, its point at (225, 400).
    for (const char* anchor : {"left", "center", "right"}) {
        SCOPED_TRACE(anchor);
        scene(json::array({camera(), label("l", "ab", anchor, {0, 0})}));
        paint();
        const engine::Pixels& px = painter.pixels();
        const std::uint32_t white = 0xffffffffu;
        // "ab" is 48 px wide and 40 px tall, centred on y = 400.
        const int left = std::string(anchor) == "left" ? 225 : std::string(anchor) == "center" ? 201 : 177;
        EXPECT_EQ(px.at(left + 1, 381), white);
        EXPECT_EQ(px.at(left + 46, 418), white);
        EXPECT_NE(px.at(left - 1, 400), white);
        EXPECT_NE(px.at(left + 49, 400), white);
        // The shadow shows just below the text, darker than the background beside it.
        const std::uint32_t below = px.at(left + 24, 421), beside = px.at(left - 10, 421);
        EXPECT_LT(below & 0xff, beside & 0xff);
    }
}

TEST_F(FramePainterTest, LinesOfALabelStackCentredOnItsPoint) {
    scene(json::array({camera(), label("l", "a\nbb\nccc", "center", {0, 0})}));
    paint();
    const engine::Pixels& px = painter.pixels();
    const std::uint32_t white = 0xffffffffu;
    // Three lines 46.8 px apart (1.17 em), the middle one centred on y = 400.
    EXPECT_EQ(px.at(225, 400), white);
    EXPECT_EQ(px.at(225, 353), white);
    EXPECT_EQ(px.at(225, 447), white);
    EXPECT_NE(px.at(225 - 13, 353), white) << "'a' is 24 px wide";
    EXPECT_EQ(px.at(225 - 34, 447), white) << "'ccc' is 72 px wide";
}

}  // namespace

namespace {

TEST_F(FramePainterTest, FilledBandsShowTheSceneryAndTheBackgroundAndTheSceneStaysInTheArea) {
    // Scenery up to order 1: a wall tile across the view's top edge; a ship (order 5) beside it.
    json cam = camera();
    cam["camera"]["band_order"] = 1;
    json wall = sprite("wall", "square", 1, {-2, 4.8});
    json ship = sprite("ship", "square", 5, {2, 4.8});
    ship["sprite"]["color"] = {0, 1, 1, 1};
    scene(json::array({cam, wall, ship}));
    // 450 x 1000: bands of 100 pixels above and below the game.
    list.build(*f.engine, 450, 1000, {true, {}});
    painter.paint(list, 450, 1000);
    const engine::Pixels& px = painter.pixels();
    const std::uint32_t wallColour = engine::packOpaque({1, 0.5f, 0, 1});
    const int wallX = 225 - 160, shipX = 225 + 160;
    EXPECT_EQ(px.at(wallX, 105), wallColour) << "the wall in the area";
    EXPECT_EQ(px.at(wallX, 50), wallColour) << "and above it, continued in the band";
    EXPECT_EQ(px.at(wallX, 2), wallColour) << "up to the screen's top";
    EXPECT_EQ(px.at(shipX, 105), engine::packOpaque({0, 0.5f, 0, 1})) << "the ship in the area";
    // Above the ship the band shows the background: the same gradient the area shows, so the
    // colour just above the area's edge is next to the colour just below it.
    const std::uint32_t above = px.at(20, 98), below = px.at(20, 101);
    for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(static_cast<int>((above >> shift) & 255), static_cast<int>((below >> shift) & 255), 2);
    }
    EXPECT_EQ(px.at(shipX, 50), px.at(20, 50)) << "no ship in the band";
    // What the tiles painted again match what a fresh painter paints.
    f.frames(1);
    list.build(*f.engine, 450, 1000, {true, {}});
    painter.paint(list, 450, 1000);
    EXPECT_EQ(differingPixels(painter.pixels(), fresh(450, 1000)), 0);
}

}  // namespace
