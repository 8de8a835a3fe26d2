#pragma once
// Draws the display tree through an SDL_Renderer: the window's renderer, or
// a software renderer on a surface for screenshots and benchmarks.
#include <SDL_render.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assets.hpp"
#include "display.hpp"
#include "picture_cache.hpp"

typedef struct _TTF_Font TTF_Font;

namespace gk {

// The pictures a tree will draw at an output scale (visible ones only), at the
// pixel sizes the renderer asks for on a first frame.
// (A picture drawn in slices counts as its pieces.)
std::vector<RasterJob> picturesOf(DisplayObject& root, double outputScale);

// The rasters one picture asks for when first drawn through `m` (its
// slices' pieces, or itself); `moving`: its scale is changing, so it is
// drawn from a raster of the scale's step.
void addPictureJobs(const Picture& p, const Matrix& m, double outputScale, std::vector<RasterJob>& out,
                    bool moving = false);

// One piece of a picture drawn in nine slices: the part's name and raster
// size, and where it lands, in whole output pixels.
struct SlicePiece {
    std::string path;
    int pw, ph;
    int x, y, w, h;
};
// The pieces of a sliced picture drawn through `m` at an output scale (none
// when it is not sliced, or turned, mirrored or too small for its corners:
// then it is drawn whole).
std::vector<SlicePiece> slicesOf(const Picture& p, const Matrix& m, double outputScale);

// The picture cache's byte budget at an output scale (output pixels per stage pixel).
size_t pictureBudget(double outputScale);
// Bytes of packed rasters kept, at an output scale.
size_t packBudget(double outputScale);
// Bytes of label textures kept beyond those drawn in the frame, at an output scale.
size_t textBudget(double outputScale);

// The fonts opened at pixel sizes, each once; closed with the shelf.
class Fonts {
public:
    explicit Fonts(const AssetLibrary& lib);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    TTF_Font* get(const std::string& name, int px);  // null (reported once) when it cannot be opened
    // Takes over the other shelf's fonts (those it has not opened itself).
    void take(Fonts& other);

private:
    const AssetLibrary& lib_;
    std::map<std::pair<std::string, int>, TTF_Font*> open_;
};

// A label rendered ahead of its first frame, off the drawing thread (the
// first screen's, while the window opens): what it shows and its pixels.
struct LabelJob {
    std::string key;  // as the renderer keeps its labels
    std::string font, text;
    int px = 0;
    unsigned wrap = 1;
    Align align = Align::Left;
    Color color;
    struct Free {
        void operator()(SDL_Surface* s) const;
    };
    std::unique_ptr<SDL_Surface, Free> surface;  // its inked columns and rows (null: nothing to show)
    int boxW = 0, boxH = 0;                      // the label's full size
    int left = 0, top = 0;                       // where the inked part starts in it
};
// The labels a tree will draw at an output scale (visible ones only).
std::vector<LabelJob> labelsOf(DisplayObject& root, double outputScale);
// A label as the renderer keeps it, drawn through `m`.
LabelJob labelOf(const TextField& t, const Matrix& m, double outputScale);
// Renders them with fonts from the shelf. Any one thread at a time may use a shelf.
void renderLabels(Fonts& fonts, std::vector<LabelJob>& jobs);

class Renderer {
public:
    Renderer(SDL_Renderer* r, const AssetLibrary& lib);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Output pixels per stage pixel (window size / 1280): pictures and text
    // are rasterised at this scale so they stay crisp.
    void setOutputScale(double s);
    double outputScale() const { return scale_; }

    // Where the stage's corner lies in the drawing area (the window's, in stage
    // pixels; see StageView): the edge around it is drawn from `edge`.
    void setStageOrigin(double left, double top) { originX_ = left, originY_ = top; }
    // false: key hints are not drawn (a touch screen with no keyboard in use).
    void showKeyHints(bool show) { keyHints_ = show; }

    // Clears and draws the whole tree (stage coordinates, 1280×720), and
    // first the edge around the stage, when there is one and the area shows it.
    void drawFrame(DisplayObject& root, DisplayObject* edge = nullptr);
    // Picture work between frames, until the deadline (see PictureCache::idle).
    void idle(std::chrono::steady_clock::time_point deadline) { cache_.idle(deadline); }
    // Takes rasterised pictures into the cache (made ahead of time, e.g. while the window opens).
    void adopt(std::vector<RasterJob>& jobs) { cache_.adopt(jobs); }
    // Takes labels rendered ahead (labelsOf, renderLabels), and the fonts they were rendered with.
    void adoptLabels(std::vector<LabelJob>& jobs, Fonts& fonts);
    // Whether a label (by its key) is made.
    bool hasLabel(const std::string& key) const;
    // Renders a label ahead of the frame that shows it, into room its budget
    // has (false: it was not kept).
    bool makeLabelAhead(LabelJob& j);
    // Labels made ahead so far.
    int labelsMadeAhead() const { return textsMadeAhead_; }
    // Where the stage's corner lies in the drawing area, as a matrix.
    Matrix stageOrigin() const { return {1, 0, 0, 1, originX_, originY_}; }
    bool keyHintsShown() const { return keyHints_; }
    // The picture cache: its byte budget, background workers and counts.
    PictureCache& pictures() { return cache_; }
    // Draws a texture into a transformed rectangle of size w×h.
    // pw×ph: the texture's pixel size when it was made for exactly this draw (0: unknown).
    void drawTexture(SDL_Texture* tex, const Matrix& m, double w, double h, double alpha, int pw = 0, int ph = 0);
    // Pictures the last frame drew with nothing to show (never, unless broken).
    int holes() const { return holes_; }
    size_t cachedTextures() const { return texts_.size() + cache_.entries(); }
    // Text textures made so far.
    int textsMade() const { return textsMade_; }
    // Bytes of the labels kept.
    size_t textBytes() const { return textBytes_; }
    // Threads a frame's new labels may be rendered on (1: on the drawing thread alone).
    void setLabelThreads(unsigned n) { labelThreads_ = std::max(1u, n); }
    void clearCache();
    // Off: every picture is drawn whole, nothing left out (what tests compare with).
    void setCutting(bool on) { cutting_ = on; }
    // Of the last frame's pictures: the tiles left out as clear, and the
    // tiles and pictures left out as hidden under opaque ones drawn above.
    int clearTilesLeftOut() const { return clearLeftOut_; }
    int hiddenLeftOut() const { return hiddenLeftOut_; }

private:
    void drawObject(DisplayObject& o, const Matrix& parent, double alpha);
    void drawText(TextField& t, const Matrix& m, double alpha);
    void lookForLabel(const TextField& t, const Matrix& m);  // the look pass: a label not made yet is noted
    void makeMissing();  // then the frame's missing labels and pictures are made, together
    bool drawSliced(const Picture& p, const Matrix& m, double alpha);  // false: not drawn in slices
    void drawRect(const RectShape& r, const Matrix& m, double alpha);

    // Each picture the frame draws, in drawing order, as the look pass finds
    // it: where it lands, what of it is opaque, and which of its tiles the
    // opaque pictures drawn above it hide, so the frame leaves those out.
    struct Drawn {
        SDL_Rect at{0, 0, 0, 0};  // its output pixels (w = 0: not known, never left out)
        bool exact = false;       // an exact raster on whole pixels: drawn a run of tiles at a time
        SDL_Texture* tex = nullptr;
        const TileMap* tiles = nullptr;
        bool cover = false;  // drawn unfaded: its opaque pixels hide what is under them
        bool allHidden = false;
        size_t hidden = 0;  // where its tiles' flags start in hidden_ (exact ones)
    };
    // The look pass notes a picture; the drawing pass takes the same one back.
    void noteDrawn(SDL_Texture* tex, const SDL_Rect& at, bool exact, const TileMap* tiles, double alpha);
    const Drawn* nextDrawn() { return drawnAt_ < drawn_.size() ? &drawn_[drawnAt_++] : nullptr; }
    void findHidden();  // back to front, once the look pass is done
    // Draws an exact raster a run of tiles at a time, leaving out what is clear or hidden.
    void drawTiles(SDL_Texture* tex, const Drawn& d, const TileMap* tiles, double alpha);
    std::vector<Drawn> drawn_;
    std::vector<uint8_t> hidden_;
    size_t drawnAt_ = 0;
    std::vector<uint8_t> cover_;  // cells of the output wholly under an opaque picture drawn above
    int coverW_ = 0, coverH_ = 0;
    bool cutting_ = true;
    int clearLeftOut_ = 0, hiddenLeftOut_ = 0;

    SDL_Renderer* r_;
    double scale_ = 1;
    double originX_ = 0, originY_ = 0;
    bool keyHints_ = true;
    PictureCache cache_;
    int holes_ = 0;
    bool lookOnly_ = false;  // a pass that only finds the frame's pictures
    // Each picture's drawn scale in the last frame: a scale that moves is
    // drawn from rasters in steps, a still one at its exact size.
    // (Kept by serial, not address: a new object may take a freed one's.)
    std::map<uint64_t, double> scales_, nextScales_;
    // Rendered texts by what they show (font, size, words, width, colour,
    // alignment): a screen seen again finds its labels made.
    struct TextEntry {
        SDL_Texture* tex = nullptr;
        int tw = 0, th = 0;
        int boxW = 0, boxH = 0;  // the label's full size
        int left = 0, top = 0;   // where its inked part starts in it
        uint64_t used = 0;       // the frame it was last drawn in
    };
    std::map<std::string, TextEntry, std::less<>> texts_;
    void keepLabel(TextEntry& e, const LabelJob& j);  // the label's texture and sizes, from its pixels
    size_t textBytes_ = 0;
    int textsMade_ = 0;
    int textsMadeAhead_ = 0;
    std::vector<LabelJob> missingLabels_;
    unsigned labelThreads_ = 4;
    uint64_t frameNo_ = 0;
    std::string textKey_;  // reused, to spare an allocation per text per frame
    Fonts fonts_;
};

// Renders one frame of the tree at 1280×720 with the software renderer and
// writes it as a PNG. Returns an error text, or empty on success.
std::string saveScreenshot(DisplayObject& root, const AssetLibrary& lib, const std::string& file);

// Rasterises every picture of the library once (the thorough asset check).
void checkPicturesDraw(AssetLibrary& lib);

}  // namespace gk
