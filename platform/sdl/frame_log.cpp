#include "frame_log.hpp"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>

namespace gk {

namespace {
// Read during static initialisation, before main.
const auto kStart = std::chrono::steady_clock::now();
}  // namespace

double msSinceStart() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
}

long residentKb() {
#ifdef __EMSCRIPTEN__
    // A page has no /proc (the browser's benchmark reads the page's memory
    // itself), and asking its file system for one cost a failed lookup a frame.
    return 0;
#else
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

FrameLog::FrameLog(const std::string& file) {
    if (file.empty()) return;
    own_.open(file);
    if (!own_)
        std::cerr << "gesture-kitchen: cannot write the frame log " << file << "\n";
    else
        out_ = &own_;
}

void FrameLog::header(const std::string& renderer, int outputW, int outputH) {
    if (!on()) return;
    // The steady clock's reading at the program's start lets another program
    // line this log up with its own clock (the benchmark's spawn time).
    auto startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kStart.time_since_epoch()).count();
    *out_ << "# renderer " << renderer << " output " << outputW << "x" << outputH << " start_ns " << startNs << "\n"
          << "# t_ms frame ticks tick_us draw_us present_us rasterised rss_kb pictures_kb screen packed_kb idle_us "
             "unpacked texts busy_us ahead\n";
}

void FrameLog::frame(int64_t gameFrame, int ticks, double tickUs, double drawUs, double presentUs, int rasterised,
                     size_t pictureBytes, const std::string& screen, size_t packedBytes, double idleUs, int unpacked,
                     int texts, double busyUs, int ahead) {
    if (!on()) return;
    char buf[192];
    std::snprintf(buf, sizeof buf, "%.3f %lld %d %.1f %.1f %.1f %d %ld %zu ", msSinceStart(),
                  static_cast<long long>(gameFrame), ticks, tickUs, drawUs, presentUs, rasterised, residentKb(),
                  pictureBytes / 1024);
    *out_ << buf << (screen.empty() ? "-" : screen);
    std::snprintf(buf, sizeof buf, " %zu %.1f %d %d %.1f %d\n", packedBytes / 1024, idleUs, unpacked, texts, busyUs,
                  ahead);
    *out_ << buf;
}

}  // namespace gk
