#pragma once
// What the benchmark programs share: a console reporter that keeps every benchmark's time so
// that the program can print its ratios after the usual table, and the photo-like picture
// they encode, and the 4 MB Art.ini text of the animator's benchmarks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::bench {

// The smooth shading of sample `channel` at pixel (x, y), about 20 to 235.
inline double Shading(int x, int y, int channel) {
    return 128 + 70 * std::sin(x / (90.0 + 17 * channel)) * std::cos(y / 130.0) + 35 * std::sin((x + y) / 41.0);
}

inline uint8_t ClampSample(double v) { return static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v)))); }

// Smooth shading with fine grain, as in a scanned or rendered photograph: few long runs.
inline uint8_t Photo(int x, int y, int channel) {
    uint32_t noise = static_cast<uint32_t>(x * 73856093u ^ y * 19349663u ^ channel * 83492791u);
    noise = (noise ^ (noise >> 13)) * 1274126177u;
    return ClampSample(Shading(x, y, channel) + double(noise >> 29) - 4);
}

// The floor of a reader: copying `bytes` bytes of decoded picture into a buffer already in use.
inline void MemcpyFloor(benchmark::State& state, size_t bytes) {
    const std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<uint8_t> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// About 4 MB in the style of a game's Art.ini: many units, each with its own sequence.
inline const std::string& ArtIniText() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < (4u << 20); ++i) {
            const std::string n = std::to_string(i);
            t += "; unit " + n + "\r\n[Unit" + n + "]\r\nImage=UNIT" + n + "\r\nSequence=Unit" + n +
                 "Sequence\r\nCameo=NONE\r\n\r\n[Unit" + n + "Sequence]\r\nReady=0,1,1\r\nGuard=0,1,1\r\n"
                 "Walk=8,6,6\r\nIdle1=56,15,0\r\nDie1=134,15,0\r\nFireUp=164,6,6\r\nUp=260,2,2\r\n\r\n";
        }
        t += "[Soldier]\r\nSequence=SoldierSequence\r\n[SoldierSequence]\r\nready=0,1,1\r\nwalk=8,6,6\r\n";
        return t;
    }();
    return text;
}

// Keeps the median time of every benchmark (or its only run's) by run name. A program
// derives from it, lists its picture names in Names and prints its ratios in Finalize.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };
    explicit TimesReporter(Clock clock = Clock::Real) : Measured(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median"))
            {
                // Runs that count the CPU time of the whole process are named as the others.
                std::string name = run.run_name.str();
                if (name.ends_with(ProcessTime)) name.resize(name.size() - ProcessTime.size());
                Times[name] = Measured == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
                WallTimes[name] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of benchmark name/what; 0 when it did not run.
    double Time(const std::string& name, const char* what) const {
        const auto it = Times.find(name + "/" + what + (Measured == Clock::Real ? "/real_time" : ""));
        return it == Times.end() ? 0.0 : it->second;
    }

    // The wall-clock time of benchmark name/what, whichever clock Time() reads; 0 when it did
    // not run. For readers that use more than one thread.
    double WallTime(const std::string& name, const char* what) const {
        const auto it = WallTimes.find(name + "/" + what + (Measured == Clock::Real ? "/real_time" : ""));
        return it == WallTimes.end() ? 0.0 : it->second;
    }

    // a over b, or 0 when either time is missing.
    static double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; }

    std::vector<std::string> Names;

private:
    static constexpr std::string_view ProcessTime = "/process_time";
    Clock Measured;
    std::map<std::string, double> Times;
    std::map<std::string, double> WallTimes;
};

}  // namespace kestrova::bench
