#pragma once
// Draws the engine's scene on an SDL renderer (a window's, or a software renderer over an
// offscreen surface): the main camera's background, then sprites and trails by draw order,
// then the text labels by their order, all inside the game's 450 x 800 area letterboxed into
// the output. Shapes are filled through SDL_RenderGeometry with a one-pixel soft edge.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ads/AdSdk.h"
#include "engine/Engine.h"

namespace app {

// The game's screen, in the engine's screen pixels.
constexpr float kGameWidth = 450, kGameHeight = 800;

// Where the game's area lies in the output: output = game * scale + offset.
struct Letterbox {
    float x = 0, y = 0, scale = 1;
    engine::Vec2 toGame(float outX, float outY) const { return {(outX - x) / scale, (outY - y) / scale}; }
};
Letterbox letterboxFor(int outputWidth, int outputHeight);

// The close control of a full-screen test ad, in game pixels: centre and half size.
struct AdCloseControl {
    float x, y, half;
    bool contains(engine::Vec2 p) const {
        return p.x >= x - half && p.x <= x + half && p.y >= y - half && p.y <= y + half;
    }
};
AdCloseControl closeControl();

// Writes what the renderer's output holds now (before it is presented) as a PNG file.
bool captureRenderer(SDL_Renderer* renderer, const std::string& path, std::string& error);

class SdlRenderer {
public:
    // Draws on `renderer` (not owned). Null with `error` set when the font cannot be loaded.
    static std::unique_ptr<SdlRenderer> create(SDL_Renderer* renderer, std::string& error);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Records where each trail's object is; once a frame, whether the frame is drawn or not.
    void updateTrails(engine::Engine& engine);
    // Builds this frame's drawing for an output of that size. Returns a fingerprint: two
    // frames with the same fingerprint draw the same pixels.
    std::uint64_t prepare(engine::Engine& engine, int outputWidth, int outputHeight);
    // Draws what prepare() built: all of it, or only what lies in `region` (output pixels),
    // over a picture that holds the frame shown last.
    void draw(const SDL_Rect* region = nullptr);
    // Where this frame differs from the one marked shown (the whole area the first time).
    std::vector<SDL_Rect> dirtyRects() const;
    // The frame just drawn is the one on screen now.
    void markShown();

    std::size_t cachedTexts() const { return texts_.size(); }
    // The ads to draw over the game (the process's ad SDK); none: no ads drawn.
    void setAds(std::shared_ptr<ads::AdSdk> sdk) { ads_ = std::move(sdk); }
    // Soft one-pixel rims on slanted and round edges (on by default).
    void setSmoothEdges(bool on) { smoothEdges_ = on; }

private:
    struct TextImage {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        int renderedPx = 0;
        std::int64_t lastUsed = 0;
    };
    struct TextDraw {
        TextImage* image;
        TextImage* shadow;  // the same text in black, or null
        SDL_FRect dst;
        SDL_FPoint centre;
        double angle;
        SDL_Color color;
    };
    struct Mapping;

    explicit SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}
    struct Transform {
        engine::Vec3 position;
        engine::Quat rotation;
        engine::Vec3 scale{1, 1, 1};
    };
    void addSprite(const engine::SceneObject& o, const Transform& xf, const Mapping& m);
    void addTrail(const engine::SceneObject& o, const Transform& xf, const Mapping& m, double now);
    void addText(const engine::SceneObject& o, const Transform& xf, const Mapping& m);
    // One drawing call: a range of triangles, or a rectangle along the pixel grid (the
    // software renderer fills those far faster than two triangles).
    struct Batch {
        bool blend;
        bool rect;
        int first, count;  // a range of indices_
        SDL_FRect area;
        SDL_Color color;
        SDL_Rect box;        // what it may touch, in output pixels
        bool textured;       // drawn with the white texture
        int vfirst, vcount;  // its vertices; its indices count from vfirst
    };
    struct ItemRecord {
        SDL_Rect box;
        std::uint64_t hash;
    };
    struct ItemStart {
        std::size_t vertices = 0, batches = 0, texts = 0;
    };
    static constexpr int kTile = 32;
    void beginItem();
    void endItem();
    void computeTiles();
    void fillRect(const std::vector<SDL_FPoint>& corners, SDL_Color color);
    // Fills a simple polygon given in output pixels; `feather`: with a soft one-pixel rim.
    void fillPolygon(const std::vector<SDL_FPoint>& points, SDL_Color color, bool feather);
    void triangle(int a, int b, int c, bool blend);
    bool visible(const std::vector<SDL_FPoint>& points, float margin) const;
    TextImage* textImage(const std::string& text, int px, int anchor, SDL_Color color);
    void evictOldTexts();
    engine::Color mainColour(const engine::Picture& picture);
    void addAds();
    void drawLayer(std::size_t batchFrom, std::size_t batchTo, std::size_t textFrom, std::size_t textTo);
    void screenRect(float x, float y, float w, float h, SDL_Color c);
    void screenText(const std::string& text, float px, float x, float y, SDL_Color c);

    SDL_Renderer* renderer_;
    std::shared_ptr<ads::AdSdk> ads_;
    TTF_Font* font_ = nullptr;
    SDL_Texture* white_ = nullptr;
    int fontPx_ = 0;
    bool smoothEdges_ = true;
    bool snap_ = false;  // vertices to whole pixels, as the software renderer reads them
    std::unordered_map<std::string, TextImage> texts_;
    std::unordered_map<const engine::Picture*, engine::Color> mainColours_;  // a trail's texture colour
    std::int64_t frame_ = 0;

    // The frame being built.
    Letterbox box_;
    SDL_Rect clip_{};
    SDL_Color bars_{}, top_{}, bottom_{};
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<Batch> batches_;
    std::vector<ItemRecord> items_;
    ItemStart item_;
    bool newItem_ = false;
    int tileCols_ = 0, tileRows_ = 0;
    std::vector<std::uint64_t> tiles_, shownTiles_;
    SDL_Rect shownClip_{};
    const SDL_Rect* region_ = nullptr;               // while drawing a region only
    std::size_t sceneBatches_ = 0, sceneTexts_ = 0;  // where the ads' drawing starts
    bool covered_ = false;
    bool adLayer_ = false;  // an opaque rectangle covers the whole area: no background
    std::vector<TextDraw> textDraws_;
    // Scratch for building shapes.
    std::vector<SDL_FPoint> shape_, shape2_, normals_;
    std::vector<int> ears_;
};

}  // namespace app
