// SPDX-License-Identifier: ISC
//
// The program's main in process, where no process start hides the loop: on
// the worst value, 2147483647, every candidate from 2 to 46341 is tried, so
// the time of a run over 46340 is the cost of one trial division.  The run's
// fixed part, which the run on 3 shows, is in that figure too: spread over
// 46340 candidates it adds under 1% (see README.md).
#include "in_process.hpp"

#include <benchmark/benchmark.h>

namespace {

void run_main(benchmark::State& state, const char* input, double candidates)
{
	InProcess program;
	for (auto _ : state)
		benchmark::DoNotOptimize(program.run(input));
	if (candidates > 0)
		state.counters["per_candidate"] = benchmark::Counter(
			candidates, benchmark::Counter::kIsIterationInvariantRate |
					    benchmark::Counter::kInvert);
}

void worst(benchmark::State& state)
{
	run_main(state, "2147483647\n", 46340);
}

void no_division(benchmark::State& state)
{
	run_main(state, "3\n", 0);
}

} // namespace

BENCHMARK(worst)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(no_division)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK_MAIN();
