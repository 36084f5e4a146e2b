// SPDX-License-Identifier: ISC
//
// The program's main in process, where no process start hides the loop: on
// the worst value, 2147483647, every candidate from 2 to 46341 is tried, so
// the time of a run over 46340 is about the cost of one trial division.
// The run's fixed part, which the run on 3 shows, is in that figure too;
// the summary after the table says how much of it, and the figure without.
#include "in_process.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double worst_candidates = 46340;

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
	run_main(state, "2147483647\n", worst_candidates);
}

void no_division(benchmark::State& state)
{
	run_main(state, "3\n", 0);
}

// The console's table, then what the two medians say together: the share
// of the worst value's run that is its fixed part, and the cost of a
// candidate with and without it.
class Summary : public benchmark::ConsoleReporter {
public:
	// Plain, as the default reporter is when its output is no terminal,
	// and the context on standard output with the rest, where it stays in
	// its place: the output is pasted.
	Summary() : ConsoleReporter(OO_None) { SetErrorStream(&std::cout); }
	void ReportRuns(const std::vector<Run>& reports) override
	{
		for (const auto& run : reports)
			if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
				median_s[run.run_name.function_name] =
					run.GetAdjustedRealTime() /
					benchmark::GetTimeUnitMultiplier(run.time_unit);
		ConsoleReporter::ReportRuns(reports);
	}
	void Finalize() override
	{
		if (!median_s.contains("worst") || !median_s.contains("no_division"))
			return;
		const double whole = median_s["worst"];
		const double fixed = median_s["no_division"];
		(void)std::printf(
			"\nmedians: the worst value %.1f us a run, %.2f ns per candidate; "
			"3, %.2f us, %.1f%% of the worst value's run; without it, "
			"%.2f ns per candidate\n",
			whole * 1e6, whole / worst_candidates * 1e9, fixed * 1e6,
			fixed / whole * 100, (whole - fixed) / worst_candidates * 1e9);
	}

private:
	std::map<std::string, double> median_s;
};

} // namespace

BENCHMARK(worst)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(no_division)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	Summary summary;
	benchmark::RunSpecifiedBenchmarks(&summary);
	benchmark::Shutdown();
	return 0;
}
