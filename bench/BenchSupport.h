#pragma once
// What the benchmark programs share: a console reporter that keeps every benchmark's time so
// that the program can print its ratios after the usual table.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kestrova::bench {

// Keeps the median time of every benchmark (or its only run's) by run name. A program
// derives from it, lists its picture names in Names and prints its ratios in Finalize.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };
    explicit TimesReporter(Clock clock = Clock::Real) : Measured(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median"))
                Times[run.run_name.str()] = Measured == Clock::Real ? run.GetAdjustedRealTime()
                                                                    : run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of benchmark name/what; 0 when it did not run.
    double Time(const std::string& name, const char* what) const {
        const auto it = Times.find(name + "/" + what + (Measured == Clock::Real ? "/real_time" : ""));
        return it == Times.end() ? 0.0 : it->second;
    }

    // a over b, or 0 when either time is missing.
    static double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; }

    std::vector<std::string> Names;

private:
    Clock Measured;
    std::map<std::string, double> Times;
};

}  // namespace kestrova::bench
