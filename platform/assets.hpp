#pragma once
// The asset library: clip symbols, pictures, fonts and sounds, loaded from
// the JSON and SVG files under assets/ (format in docs/assets.md).
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display.hpp"

struct SDL_RWops;

namespace gk {

// The library's bounds: a longer timeline or a larger picture is a listed
// problem, not an allocation.
constexpr int kMaxTimeline = 10000;       // frames of one symbol
constexpr double kMaxPictureSide = 8192;  // pixels of an SVG's width or height

struct Props {
    double x = 0, y = 0, sx = 1, sy = 1, rot = 0, alpha = 1;
};

enum class ItemKind { Symbol, Picture, Text, Rect, Hit };

struct Item {
    ItemKind kind = ItemKind::Symbol;
    std::string ref;   // symbol name or picture path
    std::string name;  // child name, may be empty
    int from = 1, to = 1;
    Props base;
    std::vector<Props> track;  // per frame from..to when keyed; empty when static
    // text
    std::string font = "main", value;
    double size = 24;
    Align align = Align::Left;
    Color color;
    double w = 0, h = 0, radius = 0;  // text box, rect, hit area, picture size
    bool activeOn(int f) const { return f >= from && f <= to; }
    Props propsAt(int f) const {
        if (track.empty() || f < from || f > to) return base;
        return track[static_cast<size_t>(f - from)];
    }
};

struct Symbol {
    std::string name;
    std::string file;  // where it was defined
    int frames = 1;
    bool placeholder = false;
    bool keyHint = false;  // "keyHint": true: every instance is a key hint
    std::map<std::string, int> labels;
    std::vector<Item> items;  // all layers flattened, bottom to top
};

// One problem found while loading or checking: "FILE: ITEM: PROBLEM".
struct Problem {
    std::string file, item, what;
    std::string line() const { return file + ": " + item + ": " + what; }
};

// Reads a whole file through SDL_RWops (so the same code reads an Android
// package's assets). nullopt when it cannot be opened or read.
std::optional<std::string> readFile(const std::string& path);

class ClipFileReader;

class AssetLibrary {
public:
    // Loads every file under `root`. Problems are collected, never thrown.
    bool load(const std::string& root);
    const std::vector<Problem>& problems() const { return problems_; }
    void addProblem(std::string file, std::string item, std::string what) {
        problems_.push_back({std::move(file), std::move(item), std::move(what)});
    }

    const std::string& root() const { return root_; }
    const Symbol* symbol(const std::string& name) const;
    const std::map<std::string, Symbol>& symbols() const { return symbols_; }
    std::optional<std::string> fontPath(const std::string& name) const;
    std::optional<std::string> soundPath(const std::string& name) const;
    const std::map<std::string, std::string>& sounds() const { return sounds_; }
    const std::map<std::string, std::string>& fonts() const { return fonts_; }
    const SvgInfo* svg(const std::string& path) const;
    std::string fullPath(const std::string& rel) const { return root_ + "/" + rel; }
    // A picture's SVG or a font's file as read at load, where the library keeps
    // them (the threaded browser build, threads.hpp); nullptr elsewhere: read the file.
    const std::string* keptFile(const std::string& rel) const;
    // The same by the font's name.
    const std::string* keptFont(const std::string& name) const;

    // Sound files may arrive after the library loads (the browser downloads them
    // after the first frame): a missing one is then no problem, and the sounds
    // are checked by checkSounds() once they are there.
    void setSoundsLater(bool later) { soundsLater_ = later; }
    bool soundsLater() const { return soundsLater_; }
    // What is wrong with the library's sound files (each missing or broken one).
    std::vector<Problem> checkSounds() const;

    // Each picture's drawing cost (pictureCostProblem) checked when it is drawn, not at
    // load: one past the renderer's bounds is then refused with its message when drawn
    // (and drawn as nothing), instead of being a listed problem. The browser does so: the
    // check is a quarter of its library's load at a phone's speed, and its packed
    // library is the one the tests checked whole.
    void setPictureCostLater(bool later) { costLater_ = later; }

    // Loads a library from texts in memory: library.json's and the clip
    // files' (name, text); pictures are looked for nowhere. For fuzzing.
    void loadTexts(const std::string& library, const std::vector<std::pair<std::string, std::string>>& clips);

    // Adds a symbol directly (tests and generated symbols).
    void addSymbol(Symbol s) { symbols_[s.name] = std::move(s); }

private:
    friend class ClipFileReader;  // reads a clip file's symbols into the library
    void loadLibraryFile();
    void loadClipFile(const std::string& rel);
    void parseLibrary(const std::string& text);
    void parseClips(const std::string& rel, const std::string& text);
    void checkReferences();
    void loadSvg(const std::string& file, const std::string& item, const std::string& rel);

    std::string root_;
    std::map<std::string, Symbol> symbols_;
    std::map<std::string, std::string> fonts_, sounds_;
    std::vector<std::string> clipFiles_;
    std::map<std::string, SvgInfo> svgs_;
    std::map<std::string, std::string, std::less<>> kept_;
    std::vector<Problem> problems_;
    bool soundsLater_ = false;
    bool costLater_ = false;
};

// What keeps a WAV file's header from playing ("" when it plays): a broken
// or missing format, no channels, a sound cut short. Reads from the start of `rw`.
std::string wavProblem(SDL_RWops* rw);

// Parses the root <svg> element's size and scans for what the rasteriser
// cannot draw (its drawing cost too, unless `cost` is false). Returns an error
// text, or empty when the picture is usable.
std::string inspectSvg(const std::string& text, SvgInfo& out, bool cost = true);

}  // namespace gk
