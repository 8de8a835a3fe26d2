// The picture cache under the game's own screens: its byte budget over a
// session, the first screen's rasters at the window's scale, background
// rasters that end up showing what a direct draw shows; and pointer paths
// whose skipped samples change no event.
#include "platform/picture_cache.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <tuple>

#include "canvas.hpp"
#include "harness.hpp"
#include "platform/raster_pack.hpp"
#include "platform/render.hpp"

namespace gk::test {
namespace {

// The frame of a renderer that draws every picture sharp, at once.
std::vector<uint8_t> directFrame(Game& g, double scale) {
    Canvas c(scale);
    c.renderer->pictures().setBackground(false);
    c.draw(g.stage());
    return c.pixels();
}

// Title, menu, the dish choice's pages and back, then a whole dish: every
// frame drawn. Returns the most bytes the cache held and the frames with a hole.
struct SessionResult {
    size_t peak = 0;
    int framesWithHoles = 0;
    int frames = 0;
};
SessionResult drawSession(Canvas& c) {
    SessionResult r;
    auto play = [&](Game& g, const std::string& lines) {
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);) {
            std::istringstream w(l);
            std::string cmd;
            long n = 0;
            w >> cmd >> n;
            int frames = cmd == "frames" ? static_cast<int>(n) : cmd == "wait" ? static_cast<int>(n * 30 / 1000) : 0;
            if (cmd == "frames" || cmd == "wait") {
                for (int f = 0; f < frames; ++f) {
                    g.run("frames 1");
                    c.draw(g.stage());
                    r.peak = std::max(r.peak, c.renderer->pictures().bytes());
                    r.framesWithHoles += c.renderer->holes() > 0;
                    ++r.frames;
                }
            } else if (!cmd.empty() && cmd[0] != '#') {
                g.run(l);
            }
        }
    };
    Game menus;
    play(menus,
         "start\nframes 1\nwait 700\nmoveto btplay\nclick\nframes 20\nmoveto btmain\nclick\nframes 20\nwait 700\n"
         "moveto nextt\nclick\nframes 15\nmoveto nextt\nclick\nframes 15\nmoveto nextt\nclick\nframes 15\n"
         "moveto btback\nclick\nframes 20\n");
    Game dish;
    play(dish, bundledDemo("game_takrai"));
    return r;
}

TEST(PictureCache, StaysWithinItsBudgetOverASessionAndNeverShowsAHole) {
    size_t unbounded = 0;
    {
        Canvas c(2);
        c.renderer->pictures().setBudget(0);
        SessionResult r = drawSession(c);
        unbounded = r.peak;
        EXPECT_EQ(r.framesWithHoles, 0);
    }
    // A budget the session overruns when nothing is let go, but that holds
    // the biggest screen (and the pictures of the last second drawn beside
    // it, which may take a quarter more).
    const size_t budget = unbounded / 2;
    const size_t most = budget + std::min(budget / 4, PictureCache::kRecentSlackBytes);
    Canvas c(2);
    c.renderer->pictures().setBudget(budget);
    SessionResult r = drawSession(c);
    ASSERT_GT(r.frames, 300);
    EXPECT_GT(unbounded, most);
    EXPECT_LE(r.peak, most);
    EXPECT_LE(c.renderer->pictures().peakBytes(), most);
    EXPECT_EQ(r.framesWithHoles, 0) << "a picture was drawn with nothing to show";
}

// A screen whose pictures fill the budget, or more than fill it (a tablet's
// dish, whose kitchen and edges alone are over it), with an animation that
// swaps two pictures every few frames (a flame's frames, a guide line lit
// and unlit): each is made once, not again every time it comes back; a
// picture not drawn for longer than a second still goes, and so does one
// drawn lately once the last second's pictures are more than their slack.
TEST(PictureCache, PicturesSwappedByAnAnimationAreMadeOnce) {
    const int side = 300, small = 120;
    const size_t screen = static_cast<size_t>(side) * side * 4, one = static_cast<size_t>(small) * small * 4;
    const std::pair<const char*, size_t> budgets[] = {{"the screen and one of the two", screen + one},
                                                      {"less than the screen and one of the two", screen}};
    for (auto [name, budget] : budgets) {
        SCOPED_TRACE(name);
        Canvas c(1);
        PictureCache& cache = c.renderer->pictures();
        cache.setBackground(false);  // every missing picture made at once, here
        cache.setBudget(budget);
        auto frame = [&](const char* swapped) {
            cache.find("art/shell/bt_play.svg", side, side);
            if (swapped) cache.find(swapped, small, small);
            if (cache.anyMissing()) cache.makeMissing();
            cache.endFrame();
        };
        const char* frames[2] = {"art/shell/bt_back.svg", "art/shell/bt_next.svg"};
        for (int f = 0; f < 8; ++f) frame(frames[f / 2 % 2]);
        const int made = cache.rasterised();
        EXPECT_EQ(made, 3);
        for (int f = 0; f < 60; ++f) frame(frames[f / 2 % 2]);
        EXPECT_EQ(cache.rasterised(), made) << "a swapped picture was made again when it came back";
        EXPECT_LE(cache.peakBytes(), screen + 2 * one);
        // Once the animation stops, its pictures go within a second.
        for (int f = 0; f <= static_cast<int>(PictureCache::kRecentFrames) + 1; ++f) frame(nullptr);
        frame(frames[0]);
        EXPECT_LE(cache.bytes(), screen + one);
        // With a slack smaller than a picture, the last second's pictures go too.
        cache.setBudget(2 * one);
        frame(frames[1]);
        frame(frames[0]);
        EXPECT_EQ(cache.bytes(), screen + one) << "only what the frame draws is kept";
    }
}

TEST(PictureCache, BudgetGrowsWithTheWindowAndHoldsAScreen) {
    const double screenBytes2x = kStageWidth * kStageHeight * 4 * 4;
    EXPECT_GE(pictureBudget(1), 12u << 20);
    EXPECT_GE(pictureBudget(2), static_cast<size_t>(screenBytes2x));
    EXPECT_GT(pictureBudget(2), pictureBudget(1.5));
}

TEST(PictureCache, FirstScreenIsRasterisedAtTheWindowsScale) {
    for (double scale : {1.0, 1.5, 2.0}) {
        Game g;
        g.run("start");
        std::vector<RasterJob> jobs = picturesOf(g.stage().root(), scale);
        ASSERT_FALSE(jobs.empty());
        bool background = false;
        for (auto& j : jobs)
            if (j.path == "art/shell/kitchen_bg.svg") {
                background = true;
                EXPECT_EQ(j.pw, static_cast<int>(kStageWidth * scale)) << scale;
                EXPECT_EQ(j.ph, static_cast<int>(kStageHeight * scale)) << scale;
            }
        EXPECT_TRUE(background) << "the title's background is among the first rasters";
        rasterise(gameAssets(), jobs);
        Canvas c(scale);
        c.renderer->adopt(jobs);
        const int adopted = c.renderer->pictures().rasterised();
        c.draw(g.stage());
        // The first frame draws from what was made ahead: nothing more is rasterised for it.
        EXPECT_EQ(c.renderer->pictures().rasterised(), adopted) << scale;
        EXPECT_EQ(c.renderer->holes(), 0);
    }
}

// The first frame does not wait for the first screen's big pictures: those
// not made when it is due are drawn from stand-ins, and once handed over the
// frame is the one a direct draw makes. One handed over after the cache was
// cleared (the window changed size) is let go of.
TEST(PictureCache, FirstFrameGoesAheadOfItsBigPictures) {
    Game g;
    g.run("start");
    const std::vector<uint8_t> direct = directFrame(g, 1.5);
    for (bool cleared : {false, true}) {
        Canvas c(1.5);
        PictureCache& cache = c.renderer->pictures();
        FirstPictures first;
        first.split(picturesOf(g.stage().root(), 1.5));
        ASSERT_FALSE(first.big.empty()) << "the title's background is big";
        std::promise<void> go;
        std::shared_future<void> gate = go.get_future().share();
        first.start(gameAssets(), true, [gate] { gate.wait(); });
        first.adopt(cache);
        EXPECT_TRUE(first.wentAhead());
        const int adopted = cache.rasterised();
        c.draw(g.stage());
        EXPECT_EQ(c.renderer->holes(), 0);
        EXPECT_EQ(cache.rasterised(), adopted) << "the first frame waits for nothing more";
        EXPECT_FALSE(c.pixels() == direct) << "the big ones are stand-ins yet";
        if (cleared) cache.clear();
        go.set_value();
        first.drop();  // the big ones are made and handed over
        if (cleared) {
            EXPECT_FALSE(cache.busy()) << "a raster for the old size is not uploaded";
            continue;
        }
        for (int i = 0; i < 20 && (cache.busy() || i < 2); ++i) {
            cache.finishBackground();
            c.draw(g.stage());
        }
        EXPECT_FALSE(cache.busy());
        EXPECT_TRUE(c.pixels() == direct);
    }
    // Not going ahead (the threaded page), the first frame waits for them
    // all: it is the frame of every first raster made and taken at once.
    std::vector<RasterJob> jobs = picturesOf(g.stage().root(), 1.5);
    rasterise(gameAssets(), jobs);
    Canvas all(1.5), c(1.5);
    all.renderer->adopt(jobs);
    all.draw(g.stage());
    FirstPictures first;
    first.split(picturesOf(g.stage().root(), 1.5));
    first.start(gameAssets(), false);
    first.adopt(c.renderer->pictures());
    EXPECT_FALSE(first.wentAhead());
    c.draw(g.stage());
    EXPECT_TRUE(c.pixels() == all.pixels());
}

// The first screen's labels, rendered while the window opens, are the ones
// its first frame draws: none is rendered again, and the frame is the one a
// direct draw makes.
TEST(PictureCache, FirstScreensLabelsMadeAheadShowWhatADirectDrawShows) {
    for (double scale : {1.0, 2.0}) {
        Game g;
        g.run("start");
        std::vector<LabelJob> labels = labelsOf(g.stage().root(), scale);
        ASSERT_FALSE(labels.empty());
        Fonts fonts(gameAssets());
        std::thread ahead([&] { renderLabels(fonts, labels); });
        ahead.join();
        for (auto& l : labels) EXPECT_TRUE(l.surface) << l.text;
        Canvas direct(scale), early(scale);
        direct.renderer->pictures().setBackground(false);
        early.renderer->pictures().setBackground(false);
        early.renderer->adoptLabels(labels, fonts);
        direct.draw(g.stage());
        early.draw(g.stage());
        EXPECT_GT(direct.renderer->textsMade(), 0);
        EXPECT_EQ(early.renderer->textsMade(), 0) << scale;
        EXPECT_EQ(early.renderer->textBytes(), direct.renderer->textBytes()) << scale;
        EXPECT_TRUE(early.pixels() == direct.pixels()) << scale;
    }
}

// A frame's new labels are rendered on several threads at once; the screen
// with the most labels looks the same as when each is made on the drawing
// thread alone.
TEST(PictureCache, LabelsMadeTogetherShowWhatOneByOneShows) {
    Game g;
    g.run("start login\nframes 3");
    Canvas alone(2), together(2);
    alone.renderer->setLabelThreads(1);
    for (Canvas* c : {&alone, &together}) {
        c->renderer->pictures().setBackground(false);
        c->draw(g.stage());
    }
    ASSERT_GT(together.renderer->textsMade(), 10) << "a screen with many labels";
    EXPECT_EQ(together.renderer->textsMade(), alone.renderer->textsMade());
    EXPECT_EQ(together.renderer->textBytes(), alone.renderer->textBytes());
    EXPECT_TRUE(together.pixels() == alone.pixels());
}

// Stand-ins and background rasters are a way to get there, never a
// different picture: once the background is done the frame is the one a
// direct draw makes, pixel for pixel.
TEST(PictureCache, BackgroundRastersShowWhatADirectDrawShows) {
    const char* screens[] = {"start", "start choose_menu_forone", "start game_takrai", "start game_matoom"};
    for (const char* s : screens) {
        Game g;
        g.run(std::string(s) + "\nframes 3");
        Canvas direct(1.5), later(1.5);
        direct.renderer->pictures().setBackground(false);
        direct.draw(g.stage());
        later.draw(g.stage());
        later.renderer->pictures().finishBackground();
        later.draw(g.stage());  // the sharp rasters are in
        later.renderer->pictures().finishBackground();
        later.draw(g.stage());
        EXPECT_EQ(later.renderer->pictures().busy(), false) << s;
        EXPECT_TRUE(later.pixels() == direct.pixels()) << s << ": the frame differs from a direct draw";
    }
}

// Every listening object of the tree logs its roll-overs and roll-outs with
// the position they came at.
void logRolls(DisplayObject& o, std::vector<std::string>& log) {
    if (o.listens()) {
        std::string name = o.name.empty() ? "?" : o.name;
        o.on(Ev::RollOver, "log", [&log, name](const Event& e) {
            log.push_back("over " + name + " " + formatNumber(e.stage.x) + " " + formatNumber(e.stage.y));
        });
        o.on(Ev::RollOut, "log", [&log, name](const Event& e) {
            log.push_back("out " + name + " " + formatNumber(e.stage.x) + " " + formatNumber(e.stage.y));
        });
    }
    for (auto& c : o.children()) logRolls(*c, log);
}

TEST(PointerPath, SkippedSamplesChangeNoEventOnTheGamesScreens) {
    const char* screens[] = {"start menu", "start choose_menu_forone", "start choose_style", "start game_takrai"};
    for (const char* s : screens) {
        std::vector<std::string> logs[2];
        std::string states[2];
        for (int skip = 0; skip < 2; ++skip) {
            Game g;
            g.stage().setSampleSkipping(skip == 1);
            g.run(std::string(s) + "\nframes 25");
            logRolls(g.stage().root(), logs[skip]);
            std::mt19937 rng(7);
            std::uniform_real_distribution<double> x(-20, kStageWidth + 20), y(-20, kStageHeight + 20);
            for (int i = 0; i < 60; ++i) {
                g.stage().pointerMove(x(rng), y(rng));
                if (i % 10 == 9) g.run("frames 1");
            }
            states[skip] = g.ask("print screen") + " " + g.ask("print pointer");
        }
        EXPECT_GT(logs[0].size(), 10u) << s << ": the moves cross listening objects";
        EXPECT_EQ(logs[0], logs[1]) << s;
        EXPECT_EQ(states[0], states[1]) << s;
    }
}

}  // namespace
}  // namespace gk::test

namespace gk::test {
namespace {

// Packed rasters give back every pixel, whatever the runs, the row padding or the size.
TEST(PackedRaster, GivesBackEveryPixel) {
    struct Case {
        const char* name;
        int w, h, pad;  // pad: extra bytes at each row's end
        uint32_t (*pixel)(int x, int y, std::mt19937& rng);
    };
    const Case cases[] = {
        {"one colour", 300, 200, 0, [](int, int, std::mt19937&) { return 0xff3366ccu; }},
        {"noise", 97, 61, 0, [](int, int, std::mt19937& rng) { return static_cast<uint32_t>(rng()); }},
        {"runs of 1 to 4 across rows", 13, 40, 0,
         [](int x, int y, std::mt19937&) {
             return static_cast<uint32_t>(((y * 13 + x) / (1 + (x + y) % 4)) * 0x01020304u);
         }},
        {"padded rows", 50, 30, 12, [](int x, int, std::mt19937&) { return x < 25 ? 0u : 0x80ffffffu; }},
        {"one pixel", 1, 1, 0, [](int, int, std::mt19937&) { return 0x12345678u; }},
        {"a column", 1, 77, 0, [](int, int y, std::mt19937&) { return y < 40 ? 0u : 0xffffffffu; }},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(3);
        const int pitch = c.w * 4 + c.pad;
        std::vector<uint8_t> mem(static_cast<size_t>(pitch) * c.h, 0xab);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint32_t v = c.pixel(x, y, rng);
                std::memcpy(&mem[static_cast<size_t>(y) * pitch + x * 4], &v, 4);
            }
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(mem.data(), c.w, c.h, 32, pitch, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(s, nullptr);
        s->userdata = std::string(c.name) == "one colour" ? s : nullptr;  // the opaque mark
        PackedRaster p = packRaster(s);
        SDL_Surface* back = unpackRaster(p);
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->format->format, s->format->format) << c.name;
        EXPECT_EQ(back->userdata == back, s->userdata == s) << c.name;
        bool same = back->w == c.w && back->h == c.h;
        for (int y = 0; same && y < c.h; ++y)
            same = std::memcmp(static_cast<uint8_t*>(back->pixels) + static_cast<size_t>(y) * back->pitch,
                               &mem[static_cast<size_t>(y) * pitch], static_cast<size_t>(c.w) * 4) == 0;
        EXPECT_TRUE(same) << c.name;
        // Read seven rows at a time, as an upload spread over frames reads it.
        RasterReader bands(p);
        std::vector<uint32_t> got(static_cast<size_t>(c.w) * c.h);
        bool read = true;
        for (int y = 0; read && y < c.h; y += 7)
            read = bands.rows(&got[static_cast<size_t>(y) * c.w], static_cast<size_t>(c.w), std::min(7, c.h - y));
        EXPECT_TRUE(read && bands.finished()) << c.name;
        for (int y = 0; read && y < c.h; ++y)
            read = std::memcmp(&got[static_cast<size_t>(y) * c.w], &mem[static_cast<size_t>(y) * pitch],
                               static_cast<size_t>(c.w) * 4) == 0;
        EXPECT_TRUE(read) << c.name << ": the bands differ from the raster";
        EXPECT_FALSE(bands.rows(got.data(), static_cast<size_t>(c.w), 1)) << c.name << ": a row past the last";
        if (std::string(c.name) == "one colour") {
            EXPECT_LT(p.bytes(), 64u) << "a flat raster packs to a few words";
        }
        SDL_FreeSurface(back);
        // A pack cut short gives nothing rather than a half-filled raster.
        if (p.words.size() > 2) {
            PackedRaster cut = p;
            cut.words.resize(cut.words.size() - 1);
            SDL_Surface* none = unpackRaster(cut);
            EXPECT_EQ(none, nullptr) << c.name;
            if (none) SDL_FreeSurface(none);
        }
        SDL_FreeSurface(s);
    }
}

// A batch of pictures is drawn by one set of threads, the bands of its big
// pictures first and then the rest: each raster is the one its picture makes
// drawn alone, and a big one that cannot be cut into bands is drawn whole.
TEST(PackedRaster, ABatchMakesEachPictureAsItIsMadeAlone) {
    AssetLibrary fixture;
    fixture.load(GK_FIXTURES "/runtime");
    std::vector<RasterJob> jobs;
    for (auto [path, pw, ph] : {std::tuple{"art/band_shift.svg", 1000, 700},
                                {"art/dot.svg", 40, 40},
                                {"art/band_fitted.svg", 1000, 700},
                                {"art/band_shift.svg", 1300, 910}}) {
        jobs.push_back({});
        jobs.back().path = path;
        jobs.back().pw = pw;
        jobs.back().ph = ph;
    }
    ASSERT_TRUE(banded(1000, 700)) << "the batch holds big pictures";
    rasterise(fixture, jobs);
    for (auto& j : jobs) {
        SCOPED_TRACE(j.path + " " + std::to_string(j.pw) + "x" + std::to_string(j.ph));
        SDL_Surface* alone = rasterisePicture(fixture, j.path, j.pw, j.ph);
        ASSERT_NE(alone, nullptr);
        ASSERT_NE(j.surface, nullptr);
        ASSERT_EQ(j.surface->w, alone->w);
        ASSERT_EQ(j.surface->h, alone->h);
        EXPECT_EQ(j.surface->format->format, alone->format->format);
        EXPECT_EQ(j.surface->userdata == j.surface, alone->userdata == alone) << "opaque alike";
        bool same = true;
        for (int y = 0; same && y < alone->h; ++y)
            same =
                std::memcmp(static_cast<const uint8_t*>(j.surface->pixels) + static_cast<size_t>(y) * j.surface->pitch,
                            static_cast<const uint8_t*>(alone->pixels) + static_cast<size_t>(y) * alone->pitch,
                            static_cast<size_t>(alone->w) * 4) == 0;
        EXPECT_TRUE(same);
        SDL_FreeSurface(alone);
        SDL_FreeSurface(j.surface);
    }
}

// A big picture drawn in bands is the picture drawn whole, but for a touch of
// anti-aliasing here and there (a band's edges land a hair differently). A
// picture whose root cannot be cut into bands is refused (and still drawn whole).
TEST(PackedRaster, APictureDrawnInBandsIsThePictureDrawnWhole) {
    AssetLibrary fixture;
    fixture.load(GK_FIXTURES "/runtime");
    struct Case {
        const AssetLibrary* lib;
        const char* path;
        int pw, ph;
        size_t band;
    };
    const Case cases[] = {
        {&gameAssets(), "art/shell/kitchen_bg.svg", 1921, 1081, 1u << 20},  // rows not a whole number of bands
        {&gameAssets(), "art/shell/kitchen_bg.svg", 2560, 1440, 1u << 20},
        {&fixture, "art/band_shift.svg", 1000, 700, 200u << 10},  // a view box off the origin, in other units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.pw) + "x" + std::to_string(c.ph));
        SDL_RWops* rw = SDL_RWFromFile(c.lib->fullPath(c.path).c_str(), "rb");
        ASSERT_NE(rw, nullptr);
        SDL_Surface* whole = IMG_LoadSizedSVG_RW(rw, c.pw, c.ph);
        SDL_RWclose(rw);
        ASSERT_NE(whole, nullptr);
        const PackedRaster p = packPictureInBands(*c.lib, c.path, c.pw, c.ph, whole->format->format, c.band);
        ASSERT_EQ(p.w, whole->w);
        ASSERT_EQ(p.h, whole->h);
        ASSERT_LT(std::max<size_t>(16, c.band / (static_cast<size_t>(p.w) * 4)), static_cast<size_t>(p.h))
            << "more than one band";
        SDL_Surface* back = unpackRaster(p);
        ASSERT_NE(back, nullptr);
        size_t differing = 0;
        int worst = 0;
        for (int y = 0; y < p.h; ++y) {
            auto* a = static_cast<const uint8_t*>(whole->pixels) + static_cast<size_t>(y) * whole->pitch;
            auto* b = static_cast<const uint8_t*>(back->pixels) + static_cast<size_t>(y) * back->pitch;
            for (int i = 0; i < p.w * 4; ++i) {
                const int d = std::abs(int(a[i]) - int(b[i]));
                differing += d != 0;
                worst = std::max(worst, d);
            }
        }
        EXPECT_LE(differing, static_cast<size_t>(p.w) * p.h * 4 / 1000) << "bytes that differ";
        EXPECT_LE(worst, 32);
        // The same bands drawn at once on several threads, each into its rows of
        // one raster (the first screen's way), are the pack's raster exactly
        // (bands of kBandBytes are the ones a picture drawn whole is cut into).
        if (c.band == kBandBytes && whole->format->format == SDL_PIXELFORMAT_RGBA32)
            for (unsigned threads : {1u, 4u}) {
                SDL_Surface* at = drawPictureInBands(*c.lib, c.path, c.pw, c.ph, threads);
                ASSERT_NE(at, nullptr) << threads << " threads";
                ASSERT_EQ(at->w, p.w);
                ASSERT_EQ(at->h, p.h);
                bool same =
                    at->format->format == back->format->format && (at->userdata == at) == (back->userdata == back);
                for (int y = 0; same && y < p.h; ++y)
                    same = std::memcmp(static_cast<const uint8_t*>(at->pixels) + static_cast<size_t>(y) * at->pitch,
                                       static_cast<const uint8_t*>(back->pixels) + static_cast<size_t>(y) * back->pitch,
                                       static_cast<size_t>(p.w) * 4) == 0;
                EXPECT_TRUE(same) << threads << " threads: not the pack's raster";
                SDL_FreeSurface(at);
            }
        SDL_FreeSurface(back);
        SDL_FreeSurface(whole);
    }
    EXPECT_EQ(packPictureInBands(fixture, "art/band_fitted.svg", 1000, 700, SDL_PIXELFORMAT_RGBA32, 200u << 10).w, 0);
    EXPECT_EQ(packPictureInBands(fixture, "art/missing.svg", 1000, 700, SDL_PIXELFORMAT_RGBA32, 200u << 10).w, 0);
    EXPECT_EQ(drawPictureInBands(fixture, "art/band_fitted.svg", 1000, 700, 4), nullptr);
    SDL_Surface* fitted = rasterisePicture(fixture, "art/band_fitted.svg", 1000, 700);
    EXPECT_NE(fitted, nullptr) << "drawn whole";
    SDL_FreeSurface(fitted);
}

// A stand-in is drawn stretched over its picture's place, so it is made to
// fill its raster: a full-bleed background's stand-in then has no part-covered
// edge and is copied unblended like the picture (a blended full-screen copy
// costs the software renderer several times an unblended one).
TEST(PictureCache, AStandInOfAFullBleedPictureIsOpaque) {
    const char* bg = "art/shell/kitchen_bg.svg";
    SDL_Surface* fitted = rasterisePicture(gameAssets(), bg, 296, 166);  // 1920x1080's stand-in size
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->userdata, nullptr) << "fitted in, the picture leaves part of a column uncovered";
    SDL_FreeSurface(fitted);
    SDL_Surface* filled = rasteriseFilled(gameAssets(), bg, 296, 166);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->w, 296);
    EXPECT_EQ(filled->h, 166);
    EXPECT_EQ(filled->userdata, filled) << "filled, every pixel is covered";
    SDL_FreeSurface(filled);
    Canvas c(1.5);
    PictureCache& cache = c.renderer->pictures();
    EXPECT_EQ(cache.find(bg, 1920, 1080), nullptr);
    cache.makeMissing();
    bool sharp = true;
    SDL_Texture* standIn = cache.find(bg, 1920, 1080, &sharp);
    ASSERT_NE(standIn, nullptr);
    EXPECT_FALSE(sharp);
    EXPECT_TRUE(isOpaque(standIn));
    cache.finishBackground();
}

// A panel drawn in nine slices shows what the whole panel shows, at any
// window scale, for the memory of its corners.
TEST(Renderer, ASlicedPanelShowsWhatTheWholePanelShows) {
    struct Case {
        const char* path;
        double x, y;  // off whole pixels at most scales
    };
    const Case cases[] = {
        {"art/dishes/frame/result_card.svg", 93, 127},  // cut both ways
        {"art/shell/login/board.svg", 37, 211},         // cut across only: plank seams run along it
    };
    for (const Case& k : cases) {
        const SvgInfo* info = gameAssets().svg(k.path);
        ASSERT_TRUE(info && info->sliced) << k.path << " is drawn in slices";
        for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0})  // exact in binary, so the canvas is exactly that size
            for (bool background : {false, true}) {
                SCOPED_TRACE(std::string(k.path) + " at scale " + std::to_string(scale) +
                             (background ? ", big pieces made in the background" : ""));
                Canvas c(scale);
                PictureCache& cache = c.renderer->pictures();
                cache.setBackground(background);
                Picture p(k.path, info->w, info->h, *info);
                p.x = k.x;
                p.y = k.y;
                for (int i = 0; i < (background ? 3 : 1); ++i) {
                    c.renderer->drawFrame(p);
                    SDL_RenderPresent(c.sr);
                    cache.finishBackground();
                }
                EXPECT_FALSE(cache.busy());
                EXPECT_LT(c.renderer->pictures().bytes() * 4,
                          static_cast<size_t>(info->w * info->h * scale * scale * 4))
                    << "the pieces hold far less than the whole panel";
                // The whole panel, rasterised to fill its drawn size and laid on the clear colour.
                const int pw = static_cast<int>(std::ceil(info->w * scale - 1e-6)),
                          ph = static_cast<int>(std::ceil(info->h * scale - 1e-6));
                SDL_Surface* drawn = rasteriseFilled(gameAssets(), k.path, pw, ph);
                ASSERT_NE(drawn, nullptr);
                // In the canvas's byte order, as the renderer's textures are, so both blend alike.
                SDL_Surface* whole = SDL_ConvertSurfaceFormat(drawn, c.surface->format->format, 0);
                SDL_FreeSurface(drawn);
                ASSERT_NE(whole, nullptr);
                SDL_Surface* want =
                    SDL_CreateRGBSurfaceWithFormat(0, c.surface->w, c.surface->h, 32, c.surface->format->format);
                SDL_FillRect(want, nullptr, SDL_MapRGB(want->format, 24, 16, 12));
                SDL_Rect at{static_cast<int>(std::lround(k.x * scale)), static_cast<int>(std::lround(k.y * scale)),
                            whole->w, whole->h};
                SDL_SetSurfaceBlendMode(whole, SDL_BLENDMODE_BLEND);
                SDL_BlitSurface(whole, nullptr, want, &at);
                size_t differing = 0;
                int worst = 0;
                for (int y = 0; y < want->h; ++y)
                    for (int x = 0; x < want->w * 4; ++x) {
                        const int a = static_cast<const uint8_t*>(
                            c.surface->pixels)[static_cast<size_t>(y) * c.surface->pitch + x];
                        const int b =
                            static_cast<const uint8_t*>(want->pixels)[static_cast<size_t>(y) * want->pitch + x];
                        differing += a != b;
                        worst = std::max(worst, std::abs(a - b));
                    }
                EXPECT_LE(differing, static_cast<size_t>(want->w) * want->h * 4 / 200) << "bytes that differ";
                EXPECT_LE(worst, 64) << "a slice boundary lands within a pixel of where the whole one has it";
                SDL_FreeSurface(want);
                SDL_FreeSurface(whole);
            }
    }
}

// The software renderer copies a texture fastest in its window's byte order
// (from the other one a full-screen copy takes several times as long), so its
// pictures are made in that order, whether drawn or brought back from a pack.
TEST(PictureCache, SoftwareTexturesTakeTheWindowsByteOrder) {
    // The window's own framebuffer, not one shown through a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_VideoInit("offscreen") != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, 320, 180, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(r, nullptr) << SDL_GetError();
    SDL_PixelFormat* window = SDL_AllocFormat(SDL_GetWindowPixelFormat(w));
    {
        PictureCache cache(r, gameAssets());
        cache.setPackBudget(1u << 20);
        auto formatOf = [&](const char* path) {
            SDL_Texture* t = nullptr;
            for (int i = 0; i < 3 && !t; ++i) {
                t = cache.find(path, 120, 120);
                if (!t) cache.makeMissing();
                cache.endFrame();
                cache.finishBackground();
            }
            Uint32 f = 0;
            if (t) SDL_QueryTexture(t, &f, nullptr, nullptr, nullptr);
            return f;
        };
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit ? "brought back from its pack" : "drawn");
            Uint32 f = formatOf("art/shell/bt_back.svg");
            ASSERT_NE(f, 0u);
            SDL_PixelFormat* got = SDL_AllocFormat(f);
            EXPECT_TRUE(got->Rmask == window->Rmask && got->Gmask == window->Gmask && got->Bmask == window->Bmask)
                << SDL_GetPixelFormatName(f) << " in a " << SDL_GetPixelFormatName(window->format) << " window";
            SDL_FreeFormat(got);
            cache.finishPacking();
            cache.setBudget(1);
            formatOf("art/shell/bt_next.svg");  // bt_back goes, packed
            EXPECT_GT(cache.packedBytes(), 0u);
        }
        EXPECT_GT(cache.unpacked(), 0);
    }
    SDL_FreeFormat(window);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_VideoQuit();
}

// A screen seen before comes back from its packs after its pictures were let
// go of, and shows what a direct draw shows.
TEST(PictureCache, ARevisitComesBackFromPacksUnchanged) {
    // In the rasters' byte order and in the other one (an X window's), where
    // a pack is read into its texture with red and blue swapped.
    for (Uint32 format : {SDL_PIXELFORMAT_RGBA32, SDL_PIXELFORMAT_ARGB8888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        Game a, b;
        a.run("start game_takrai\nframes 3");
        b.run("start choose_menu_forone\nframes 3");
        Canvas direct(1.5, format), c(1.5, format);
        direct.renderer->pictures().setBackground(false);
        direct.draw(a.stage());
        PictureCache& cache = c.renderer->pictures();
        cache.setBudget(1);  // nothing kept beyond the frame drawn
        auto settle = [&](Game& g) {
            for (int i = 0; i < 3; ++i) {
                c.draw(g.stage());
                cache.finishBackground();
            }
            cache.finishPacking();
        };
        settle(a);
        EXPECT_GT(cache.packedBytes(), 0u);
        settle(b);  // the dish's pictures go
        const int before = cache.unpacked();
        settle(a);
        EXPECT_GT(cache.unpacked(), before) << "the dish came back from its packs";
        EXPECT_TRUE(c.pixels() == direct.pixels()) << "an unpacked picture differs from its raster";
        EXPECT_LE(cache.packedBytes(), packBudget(1.5));
    }
}

// In a window the uploads wait for the time between frames; whether that
// time comes or not, the big pictures end up sharp, as a direct draw shows them.
TEST(PictureCache, UploadsBetweenFramesEndSharp) {
    Game g;
    g.run("start game_matoom\nframes 3");
    const std::vector<uint8_t> direct = directFrame(g, 1.5);
    // The wait before each frame: long enough for the uploads, too short for
    // any of them (a texture's making then falls to the frames), or none.
    const std::pair<const char*, int> waits[] = {{"a long wait", 30000}, {"a wait too short", 50}, {"no wait", -1}};
    for (auto [name, waitUs] : waits) {
        const bool idleComes = waitUs >= 0;
        Canvas c(1.5);
        PictureCache& cache = c.renderer->pictures();
        cache.setIdleWork(true);
        c.draw(g.stage());
        const int first = cache.rasterised();
        // The frames are driven, not timed: before each, the workers finish what
        // they can, so each frame has uploads waiting until none are left.
        for (int i = 0; i < 1000 && (cache.busy() || i < 2); ++i) {
            cache.finishPacking();
            cache.settleWorkers();
            if (idleComes) c.renderer->idle(std::chrono::steady_clock::now() + std::chrono::microseconds(waitUs));
            c.draw(g.stage());
        }
        EXPECT_FALSE(cache.busy()) << name;
        EXPECT_LE(cache.bandBytesPeak(), (1u << 20) + 1920u * 4)
            << name << ": a band is read from a pack, not the whole raster";
        c.draw(g.stage());  // the last upload may have landed after the frame before
        EXPECT_GT(cache.rasterised(), first) << "the sharp rasters came after the stand-ins";
        EXPECT_TRUE(c.pixels() == direct) << name;
        // Letting go between frames spares what the frame just shown drew.
        const int settled = cache.rasterised();
        cache.setBudget(1);
        for (int i = 0; i < 3; ++i) {
            c.renderer->idle(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
            c.draw(g.stage());
        }
        EXPECT_EQ(cache.rasterised(), settled) << "a picture on screen was let go of and made again";
    }
    // A deadline already past does nothing.
    Canvas c(1.5);
    c.renderer->pictures().setIdleWork(true);
    c.draw(g.stage());
    c.renderer->pictures().finishPacking();
    const int before = c.renderer->pictures().rasterised();
    c.renderer->idle(std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
    EXPECT_EQ(c.renderer->pictures().rasterised(), before);
}

// Labels are kept by what they show: a screen seen again draws the same
// pixels without making its texts again, and a changed text shows the
// change (as a renderer that never saw the screen draws it).
TEST(Renderer, TextsAreKeptByWhatTheyShow) {
    Canvas c(1.5);
    c.renderer->pictures().setBackground(false);
    {
        Game a, b;
        a.run("start login\nframes 3");
        b.run("start menu\nframes 3");
        c.draw(a.stage());
        const auto firstLook = c.pixels();
        c.draw(b.stage());
        const int made = c.renderer->textsMade();
        c.draw(a.stage());
        EXPECT_TRUE(c.pixels() == firstLook);
        EXPECT_EQ(c.renderer->textsMade(), made) << "the login's texts were made again";
    }
    Game t;
    t.run("start login\nframes 3\nmoveto k11\ndown\nup\nmoveto k12\ndown\nup\nframes 2");  // types "AB"
    ASSERT_EQ(t.ask("print child txtLogin text"), "txtLogin.text AB");
    c.draw(t.stage());
    Canvas fresh(1.5);
    fresh.renderer->pictures().setBackground(false);
    fresh.draw(t.stage());
    EXPECT_TRUE(c.pixels() == fresh.pixels()) << "a kept text shows what it showed before";
}

// A label keeps only the columns and rows its letters touch, and they land
// where the box's alignment puts them.
TEST(Renderer, ALabelKeepsItsLettersNotItsBox) {
    const double scale = 1.5;
    for (auto [align, boxH] : {std::pair{Align::Left, 60.0}, {Align::Center, 60.0}, {Align::Right, 90.0}}) {
        SCOPED_TRACE(static_cast<int>(align));
        Canvas c(scale);
        TextField t;
        t.text = "Versus";
        t.size = 40;
        t.w = 700;
        t.h = boxH;
        t.x = 100.25;
        t.y = 50;
        t.align = align;
        t.color = {255, 255, 255, 255};
        c.renderer->drawFrame(t);
        SDL_RenderPresent(c.sr);
        // Where the ink is, in canvas pixels.
        const Uint32 clear = SDL_MapRGB(c.surface->format, 24, 16, 12);
        int x0 = c.surface->w, x1 = -1, y0 = c.surface->h, y1 = -1;
        for (int y = 0; y < c.surface->h; ++y)
            for (int x = 0; x < c.surface->w; ++x) {
                Uint32 px;
                std::memcpy(
                    &px,
                    static_cast<const uint8_t*>(c.surface->pixels) + static_cast<size_t>(y) * c.surface->pitch + x * 4,
                    4);
                if ((px | c.surface->format->Amask) != (clear | c.surface->format->Amask))
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        ASSERT_GE(x1, x0) << "the label shows";
        const double left = t.x * scale, right = (t.x + t.w) * scale;
        const double inkW = x1 - x0 + 1;
        EXPECT_LT(inkW, (right - left) / 2) << "a short word";
        if (align == Align::Left) {
            EXPECT_NEAR(x0, left, 8);
        } else if (align == Align::Right) {
            EXPECT_NEAR(x1 + 1, right, 8);
        } else {
            EXPECT_NEAR((x0 + x1 + 1) / 2.0, (left + right) / 2, 2);
        }
        // Its rows land where the whole line, as the text library renders
        // it, would: centred in the box.
        Fonts fonts(gameAssets());
        TTF_Font* f = fonts.get(t.font, static_cast<int>(std::lround(t.size * scale)));
        ASSERT_TRUE(f);
        SDL_Surface* line = TTF_RenderUTF8_Blended_Wrapped(f, t.text.c_str(), SDL_Color{255, 255, 255, 255},
                                                           static_cast<Uint32>(t.w * scale));
        ASSERT_TRUE(line);
        int inkTop = 0;
        for (bool found = false; inkTop < line->h && !found; found || ++inkTop)
            for (int x = 0; x < line->w && !found; ++x)
                found = (static_cast<const Uint32*>(line->pixels)[static_cast<size_t>(inkTop) * line->pitch / 4 + x] &
                         line->format->Amask) != 0;
        const double lineTop = t.y * scale + std::max(0.0, (t.h * scale - line->h) / 2);  // a box too low: at its top
        SDL_FreeSurface(line);
        EXPECT_NEAR(y0, lineTop + inkTop, 1);
        // Kept: the inked letters, not the box or the line's whole height.
        const double inkH = y1 - y0 + 1;
        EXPECT_LE(c.renderer->textBytes(), static_cast<size_t>((inkW + 2) * (inkH + 2) * 4));
        EXPECT_GT(c.renderer->textBytes(), static_cast<size_t>(inkW * 4));
    }
}

}  // namespace
}  // namespace gk::test
