#pragma once
// The window's frame log (--frame-log FILE): one line per presented frame,
// for measuring where a frame's time goes in the real window.
#include <cstdint>
#include <fstream>
#include <string>

namespace gk {

// Milliseconds since this program started (taken as its libraries finished loading).
double msSinceStart();
// The process's resident memory now, in KiB (0 where it cannot be read).
long residentKb();

class FrameLog {
public:
    explicit FrameLog(const std::string& file);          // empty: no log
    explicit FrameLog(std::ostream* out) : out_(out) {}  // nullptr: no log
    bool on() const { return out_ != nullptr; }
    // Written once the window and renderer are made.
    void header(const std::string& renderer, int outputW, int outputH);
    // One presented frame: game frame number, ticks run for it, and the
    // microseconds spent ticking, drawing and presenting it; rasters made for
    // it, the picture cache's bytes and its packed rasters' bytes, and the
    // microseconds of picture work done between the frame before and this one;
    // of the rasters, those brought back from packs, and the texts rendered;
    // and the microseconds this thread worked since the last present ended
    // (input, picture work between frames, ticks, drawing and this present:
    // all but its sleeps); then the pictures and labels made ahead in the
    // waits since the frame before.
    void frame(int64_t gameFrame, int ticks, double tickUs, double drawUs, double presentUs, int rasterised,
               size_t pictureBytes, const std::string& screen, size_t packedBytes = 0, double idleUs = 0,
               int unpacked = 0, int texts = 0, double busyUs = 0, int ahead = 0);

private:
    std::ofstream own_;
    std::ostream* out_ = nullptr;
};

}  // namespace gk
