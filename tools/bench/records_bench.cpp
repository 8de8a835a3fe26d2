// How long the game's start waits for the records: a file of 100 cooks who
// have cooked 10,000 dishes between them, read and checked. The target is
// 5 ms; the figure is printed beside it (a benchmark, not a test).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dishes/dish_frame.hpp"
#include "shell/records.hpp"

namespace {

constexpr double kTargetMs = 5;
constexpr int kCooks = 100;
constexpr int kPlays = 10000;

std::string g_dir;

void writeBigRecords() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gk-records-bench-XXXXXX").string();
    g_dir = ::mkdtemp(tmpl.data());
    gk::Records r(g_dir);
    r.load();
    std::vector<std::string> dishes;
    for (const std::string& d : gk::dish::dishChoiceOrder())
        if (!d.empty()) dishes.push_back(d);
    for (int play = 0; play < kPlays; ++play) {
        r.switchTo("COOK " + std::to_string(play % kCooks));
        r.recordDish(dishes[static_cast<size_t>(play / kCooks) % dishes.size()], (play * 37) % 101, play % 4,
                     (play * 911) % 180000);
        r.recordFun((play % 6) * 0.8, (play % 5) * 1.0, (play % 3) * 1.5);
    }
    std::string why;
    if (!r.save(&why)) std::fprintf(stderr, "records bench: cannot save: %s\n", why.c_str());
}

void RecordsLoad(benchmark::State& state) {
    for (auto _ : state) {
        gk::Records r(g_dir);
        r.load();
        benchmark::DoNotOptimize(r.data().profiles.size());
        if (r.data().profiles.size() != kCooks + 1) state.SkipWithError("the records did not load whole");
    }
}
BENCHMARK(RecordsLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median of the repetitions to set against the target.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median") medianMs = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double medianMs = -1;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    writeBigRecords();
    const auto bytes = std::filesystem::file_size(std::filesystem::path(g_dir) / gk::kRecordsFile);
    Reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    std::printf("records load (%d cooks, %d plays, %ju bytes): %.3f ms median, target < %.0f ms: %s\n", kCooks, kPlays,
                static_cast<uintmax_t>(bytes), rep.medianMs, kTargetMs,
                rep.medianMs >= 0 && rep.medianMs < kTargetMs ? "met" : "NOT MET");
    return rep.medianMs >= 0 && rep.medianMs < kTargetMs ? 0 : 1;
}
