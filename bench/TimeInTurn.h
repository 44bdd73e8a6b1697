#pragma once
// Two ways of doing one thing, timed in turn in one run (the order swapped every iteration) so
// that both see the same machine load, and compared by medians, as other work on a shared
// machine lands on a few runs of either side.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// Median of a few durations in milliseconds.
inline double MedianMs(std::vector<std::chrono::steady_clock::duration> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const auto middle = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  return std::chrono::duration<double, std::milli>(middle).count();
}

struct InTurnMedians {
  double firstMs = 0.0;
  double secondMs = 0.0;
};

// Every iteration runs first and second once each, first ahead on every other iteration; each
// answers whether it worked. Nothing once one failed, the benchmark then skipped with error.
template <typename First, typename Second>
std::optional<InTurnMedians> TimeInTurn(benchmark::State& state, const char* error, First&& first, Second&& second) {
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::duration> firstTimes;
  std::vector<Clock::duration> secondTimes;
  for (auto _ : state) {
    const bool firstAhead = firstTimes.size() % 2 == 0;
    for (bool firstTurn : {firstAhead, !firstAhead}) {
      const auto start = Clock::now();
      if (firstTurn ? !first() : !second()) {
        state.SkipWithError(error);
        return std::nullopt;
      }
      (firstTurn ? firstTimes : secondTimes).push_back(Clock::now() - start);
    }
  }
  return InTurnMedians{MedianMs(firstTimes), MedianMs(secondTimes)};
}

// What TimeEachInTurn gives for one way: its median time and the median of the process's minor
// page faults during it (the kernel's part of a way that maps its buffers afresh every time).
struct InTurnMedian {
  double ms = 0.0;
  double pageFaults = 0.0;
};

// As TimeInTurn, for any number of ways: iteration i begins with way i modulo their count and
// takes the others in order after it. Nothing once one failed, the benchmark then skipped.
inline std::optional<std::vector<InTurnMedian>> TimeEachInTurn(benchmark::State& state, const char* error,
                                                               const std::vector<std::function<bool()>>& ways) {
  using Clock = std::chrono::steady_clock;
  auto minorFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
  };
  std::vector<std::vector<Clock::duration>> times(ways.size());
  std::vector<std::vector<double>> faults(ways.size());
  size_t iteration = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < ways.size(); ++k) {
      const size_t way = (iteration + k) % ways.size();
      const double faultsBefore = minorFaults();
      const auto start = Clock::now();
      if (!ways[way]()) {
        state.SkipWithError(error);
        return std::nullopt;
      }
      times[way].push_back(Clock::now() - start);
      faults[way].push_back(minorFaults() - faultsBefore);
    }
    ++iteration;
  }
  std::vector<InTurnMedian> medians;
  for (size_t way = 0; way < ways.size(); ++way) {
    std::vector<double>& counts = faults[way];
    std::sort(counts.begin(), counts.end());
    medians.push_back({MedianMs(times[way]), counts.empty() ? 0.0 : counts[counts.size() / 2]});
  }
  return medians;
}
