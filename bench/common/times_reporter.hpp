#pragma once

// The console reporter of our benchmarks: it prints Google Benchmark's usual table and keeps
// each case's real time per iteration by name, so a benchmark can print its ratios at the end.
// Names are kept without the "/iterations:N" and "/real_time" suffixes Google Benchmark adds.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnik::bench {

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.benchmark_name();
      for (const char* suffix : {"/iterations:", "/real_time"}) {
        if (const auto at = name.find(suffix); at != std::string::npos) name.erase(at);
      }
      times_[name] = run.GetAdjustedRealTime();
    }
  }

  const std::map<std::string, double>& times() const { return times_; }
  std::optional<double> time_of(const std::string& name) const {
    const auto it = times_.find(name);
    if (it == times_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, double> times_;
};

// The main of a benchmark program: registers the cases, runs those the command line selects,
// then prints the ratios from the times kept.
template <class Register, class PrintRatios>
int run_benchmarks(int argc, char** argv, Register register_all, PrintRatios print_ratios) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace varnik::bench
