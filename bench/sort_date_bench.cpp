#include "platform/sort_date.h"

#include <benchmark/benchmark.h>

// Converting time stamps runs once per file of every sort.
static void BM_SortDateFromTimestamp(benchmark::State& state) {
    double t = 1'700'000'000.123456;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quenza::SortDate::from_timestamp(t));
        t += 1.0;
    }
}
BENCHMARK(BM_SortDateFromTimestamp);

BENCHMARK_MAIN();
