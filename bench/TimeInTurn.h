#pragma once
// Two ways of doing one thing, timed in turn in one run (the order swapped every iteration) so
// that both see the same machine load, and compared by medians, as other work on a shared
// machine lands on a few runs of either side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
