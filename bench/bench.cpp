// SPDX-License-Identifier: ISC
//
// Whole-process benchmark: what one run costs a caller, start to exit.
//
// bench [-r ROUNDS] [-b BATCH] [-c CPUS] [-d DIVISIONS] [-f FIXED_ADDRESS]
//       [-p PACKED | -u UNPACKED]
//       PROGRAM EMPTY EMPTY_IOSTREAM DYNAMIC UNHARDENED UNHARDENED_EMPTY
//
// The contenders: an empty program (the floor: what any process costs), an
// empty one that starts the standard streams (the floor for any program that
// reads with them), the program on a row of input classes from no division
// to the worst value, the program linked dynamically on the worst value, the
// program and the empty one built without hardening (static at a fixed
// address, with no stack protector, fortified calls, stack-clash probes or
// end-branch markers), the program with the hardening's flags but static at
// a fixed address (-f), with its relocations packed where its own are not
// (-p) or not packed where its own are (-u), and coreutils' factor.  Each round spawns every
// contender BATCH times, one run of each in turn, so that drift of a shared, noisy machine falls on
// all of them alike.
//
// It first says where it ran: the machine, the cores it was pinned to (-c,
// with sched_setaffinity, which every run it times inherits), the date, the
// rounds and the batch.  It reports the median time per run and its ratio
// to both floors, the spread of the per-round ratios, the peak resident
// memory, page faults and copied pages of a run, read from the kernel
// before the run is reaped, and, where valgrind is installed, the
// instructions one run executes; then comparisons taken round by round,
// and the divisions in process (-d).  It never fails on a figure.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gnu/libc-version.h>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

// A signal that asked the benchmark to stop, acted on when the run under
// way is reaped.
volatile std::sig_atomic_t stopped_by = 0;

extern "C" void note_stop(int signal)
{
	stopped_by = signal;
}

namespace {

struct Contender {
	Contender(std::string name, std::vector<std::string> command, std::string stdin_file)
	    : label(std::move(name)), argv(std::move(command)), input(std::move(stdin_file))
	{
	}
	std::string label;
	std::vector<std::string> argv;
	std::string input;              // file fed on standard input
	std::vector<double> run_us;     // every timed run
	std::vector<double> per_run_us; // one figure per round
};

struct Plan {
	int rounds = 61;
	int batch = 50;
};

// The scratch directory, which goes however the benchmark ends.
std::string scratch_dir;

void remove_scratch()
{
	std::error_code ignored;
	if (!scratch_dir.empty())
		std::filesystem::remove_all(scratch_dir, ignored);
}

[[noreturn]] void die(const std::string& what)
{
	std::cerr << "bench: " << what << '\n';
	remove_scratch();
	std::exit(1);
}

std::vector<char*> c_argv(std::vector<std::string>& argv)
{
	std::vector<char*> out;
	out.reserve(argv.size() + 1);
	for (auto& arg : argv)
		out.push_back(arg.data());
	out.push_back(nullptr);
	return out;
}

// Reaps a child.  A signal that asked the benchmark to stop interrupts the
// wait; the child is killed and reaped, the scratch directory removed, and
// the benchmark ends by that signal.
int wait_for(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			die(std::string("waitpid: ") + std::strerror(errno));
		if (stopped_by != 0)
			(void)kill(pid, SIGKILL);
	}
	if (const int signal = stopped_by; signal != 0) {
		remove_scratch();
		(void)std::signal(signal, SIG_DFL);
		(void)std::raise(signal);
	}
	return status;
}

// Runs argv with input on standard input, standard output to out and
// standard error to err, or to the benchmark's own where they are null,
// and returns its exit status.
int run(std::vector<std::string> argv, const std::string& input, const char* out = "/dev/null",
	const char* err = "/dev/null")
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
	if (out != nullptr)
		posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC,
						 0600);
	if (err != nullptr)
		posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC,
						 0600);
	std::vector<char*> args = c_argv(argv);
	pid_t pid = 0;
	const int rc = posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		die(argv[0] + ": " + std::string(std::strerror(rc)));
	const int status = wait_for(pid);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The quantile p of values, interpolated between the two nearest.
double quantile(std::vector<double> values, double p)
{
	std::sort(values.begin(), values.end());
	const double at = p * static_cast<double>(values.size() - 1);
	const auto low = static_cast<std::size_t>(at);
	const std::size_t high = std::min(low + 1, values.size() - 1);
	return values[low] + (at - static_cast<double>(low)) * (values[high] - values[low]);
}

double median(const std::vector<double>& values)
{
	return quantile(values, 0.5);
}

std::string slurp(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::optional<std::string> on_path(const std::string& name)
{
	const char* path = std::getenv("PATH");
	std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
	for (std::string dir; std::getline(dirs, dir, ':');)
		if (dir.append("/").append(name); access(dir.c_str(), X_OK) == 0)
			return dir;
	return std::nullopt;
}

int positive(const char* text)
{
	char* end = nullptr;
	const long value = std::strtol(text, &end, 10);
	if (*end != '\0' || value < 1 || value > 100000)
		die(std::string("not a count: ") + text);
	return static_cast<int>(value);
}

// The cores of a set, as taskset -c writes them: 0-3,12,13.
std::string core_list(const cpu_set_t& cores)
{
	std::string list;
	for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
		if (!CPU_ISSET(cpu, &cores))
			continue;
		std::size_t last = cpu;
		while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &cores))
			++last;
		if (!list.empty())
			list.append(",");
		list.append(std::to_string(cpu));
		if (last > cpu)
			list.append(last > cpu + 1 ? "-" : ",").append(std::to_string(last));
		cpu = last;
	}
	return list;
}

// Pins the benchmark, and so every process it starts, to a list of cores
// written as taskset -c takes them.
void pin(const std::string& list)
{
	cpu_set_t cores;
	CPU_ZERO(&cores);
	std::stringstream items(list);
	for (std::string item; std::getline(items, item, ',');) {
		const std::size_t dash = item.find('-');
		const std::string last = dash == std::string::npos ? item : item.substr(dash + 1);
		char* end = nullptr;
		const long from = std::strtol(item.c_str(), &end, 10);
		const bool range_ok = dash == std::string::npos ? *end == '\0' : *end == '-';
		const long to = std::strtol(last.c_str(), &end, 10);
		if (item.empty() || !range_ok || *end != '\0' || from < 0 || to < from ||
		    to >= CPU_SETSIZE)
			die("not a list of cores: " + list);
		for (auto cpu = static_cast<std::size_t>(from); cpu <= static_cast<std::size_t>(to);
		     ++cpu)
			CPU_SET(cpu, &cores);
	}
	if (sched_setaffinity(0, sizeof cores, &cores) != 0)
		die("cannot pin to cores " + list + ": " + std::strerror(errno));
}

// The value of the first "key : value" line of /proc/cpuinfo with that key:
// the first core's.
std::string cpuinfo(const std::string& key)
{
	std::ifstream lines("/proc/cpuinfo");
	for (std::string line; std::getline(lines, line);) {
		const std::size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		std::string name = line.substr(0, colon);
		name.erase(name.find_last_not_of(" \t") + 1);
		if (name == key)
			return line.substr(std::min(colon + 2, line.size()));
	}
	return "";
}

std::string load_average()
{
	std::istringstream fields(slurp("/proc/loadavg"));
	std::array<std::string, 3> load;
	fields >> load[0] >> load[1] >> load[2];
	return load[0] + " " + load[1] + " " + load[2];
}

// Where and how the figures were taken, so that a table pasted elsewhere
// says it.
void describe(bool pinned, Plan plan)
{
	std::array<char, 32> date{};
	const std::time_t now = std::time(nullptr);
	std::tm utc{};
	(void)std::strftime(date.data(), date.size(), "%Y-%m-%d %H:%M UTC", gmtime_r(&now, &utc));
	std::string cpu = cpuinfo("model name");
	if (cpu.empty())
		cpu = "a CPU that /proc/cpuinfo does not name";
	if (const std::string family = cpuinfo("cpu family"); !family.empty())
		cpu += " (family " + family + ", model " + cpuinfo("model") + ", stepping " +
		       cpuinfo("stepping") + ")";
	utsname system{};
	(void)uname(&system);
	cpu_set_t cores;
	CPU_ZERO(&cores);
	(void)sched_getaffinity(0, sizeof cores, &cores);

	std::printf("whole-process benchmark of prime-number-solution, %s\n", date.data());
	std::printf("machine: %s, %ld cores online, %s %s %s\n", cpu.c_str(),
		    sysconf(_SC_NPROCESSORS_ONLN), system.sysname, system.release, system.machine);
	std::printf("built with %s, glibc %s\n", PRIME_BENCH_COMPILER, gnu_get_libc_version());
	if (pinned)
		std::printf("pinned with sched_setaffinity to cores %s, with every run it times\n",
			    core_list(cores).c_str());
	else
		std::printf("not pinned: it and its runs may use cores %s\n",
			    core_list(cores).c_str());
	std::printf("load average at the start: %s\n", load_average().c_str());
	std::printf("%d rounds of %d runs of each contender, one run of each in turn, in an "
		    "order drawn for every turn\n\n",
		    plan.rounds, plan.batch);
}

// Each round runs every contender batch times, one run of each in turn, in
// an order drawn anew for every turn: a burst of other work on a shared
// machine, which lasts longer than a run, falls on all of them alike, and
// no contender always follows the same one.  A round's figure for a
// contender is the median of its runs in that round, which a run that the
// machine stalled does not move.
void time_rounds(std::vector<Contender>& contenders, Plan plan)
{
	std::vector<std::size_t> order(contenders.size());
	std::iota(order.begin(), order.end(), 0);
	std::mt19937 draw(std::random_device{}());
	for (int round = 0; round < plan.rounds; ++round) {
		std::vector<std::vector<double>> runs(contenders.size());
		for (int turn = 0; turn < plan.batch; ++turn) {
			std::shuffle(order.begin(), order.end(), draw);
			for (const std::size_t i : order) {
				const Contender& c = contenders[i];
				const auto start = std::chrono::steady_clock::now();
				if (run(c.argv, c.input) != 0)
					die(c.label + " exited with an error");
				const std::chrono::duration<double, std::micro> spent =
					std::chrono::steady_clock::now() - start;
				runs[i].push_back(spent.count());
			}
		}
		for (std::size_t i = 0; i < contenders.size(); ++i) {
			Contender& c = contenders[i];
			c.per_run_us.push_back(median(runs[i]));
			c.run_us.insert(c.run_us.end(), runs[i].begin(), runs[i].end());
		}
	}
}

// One figure per round, from the times of two contenders and the floor's in
// that round.
std::vector<double> per_round(const Contender& a, const Contender& b, const Contender& floor,
			      const std::function<double(double, double, double)>& figure)
{
	std::vector<double> out;
	for (std::size_t r = 0; r < a.per_run_us.size(); ++r)
		out.push_back(figure(a.per_run_us[r], b.per_run_us[r], floor.per_run_us[r]));
	return out;
}

std::string quartiles(const std::vector<double>& values)
{
	std::array<char, 48> text{};
	(void)std::snprintf(text.data(), text.size(), "[%.2f, %.2f]", quantile(values, 0.25),
			    quantile(values, 0.75));
	return text.data();
}

// What the kernel counted of one run: its peak resident set, the minor
// page faults it took from its first instruction to its exit, and the
// pages of the files it maps that it wrote, which the kernel copied for it.
struct Footprint {
	long peak_kib = 0;
	long faults = 0;
	long copied_kib = 0;
};

long status_kib(pid_t pid, const std::string& key)
{
	std::istringstream lines(slurp("/proc/" + std::to_string(pid) + "/status"));
	for (std::string line; std::getline(lines, line);)
		if (line.starts_with(key + ":"))
			return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
	return -1;
}

// The anonymous memory of the mappings of files in /proc/PID/smaps: the
// pages of a private mapping that were written, each a copy of the file's.
long copied_kib(pid_t pid)
{
	std::istringstream lines(slurp("/proc/" + std::to_string(pid) + "/smaps"));
	bool of_file = false;
	long total = 0;
	for (std::string line; std::getline(lines, line);) {
		if (line.starts_with("Anonymous:")) {
			if (of_file)
				total += std::strtol(line.c_str() + std::strlen("Anonymous:"),
						     nullptr, 10);
		} else if (const std::size_t space = line.find(' ');
			   space != std::string::npos && line.find('-') < space) {
			// A mapping's first line: its range, and last a path if a
			// file is mapped.
			of_file = line.find(" /") != std::string::npos;
		}
	}
	return total;
}

// The minor faults field of /proc/PID/stat, the eighth after the command's
// name, which may hold spaces and parentheses itself.
long minor_faults(pid_t pid)
{
	const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
	std::istringstream fields(stat.substr(std::min(stat.rfind(')') + 1, stat.size())));
	std::string field;
	for (int i = 0; i < 8; ++i)
		fields >> field;
	return std::strtol(field.c_str(), nullptr, 10);
}

// Runs the contender once under ptrace, stopped after its exec and at its
// exit.  At the exit stop its address space is still whole, so VmHWM is the
// peak of this program alone: the rusage of a reaped child folds in what
// the forked parent held before exec.  The faults between the two stops
// are the program's own, without those of the fork.  Nothing, where the
// kernel refuses ptrace.
std::optional<Footprint> traced_run(const Contender& c)
{
	std::vector<std::string> argv = c.argv;
	std::vector<char*> args = c_argv(argv);
	const pid_t pid = fork();
	if (pid < 0)
		die(std::string("fork: ") + std::strerror(errno));
	if (pid == 0) {
		const int in = open(c.input.c_str(), O_RDONLY);
		const int out = open("/dev/null", O_WRONLY);
		if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
		    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
			_exit(126);
		execv(args.front(), args.data());
		_exit(127);
	}
	int status = wait_for(pid);
	if (!WIFSTOPPED(status))
		return std::nullopt;
	const long before = minor_faults(pid);
	const auto options = static_cast<std::uintptr_t>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
	(void)ptrace(PTRACE_SETOPTIONS, pid, nullptr, options);
	std::uintptr_t pass = 0; // a signal the run was sent, handed on to it
	for (;;) {
		(void)ptrace(PTRACE_CONT, pid, nullptr, pass);
		status = wait_for(pid);
		if (!WIFSTOPPED(status))
			die(c.label + ": ended without stopping at its exit");
		if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
			break;
		pass = static_cast<std::uintptr_t>(WSTOPSIG(status));
	}
	const Footprint seen{.peak_kib = status_kib(pid, "VmHWM"),
			     .faults = minor_faults(pid) - before,
			     .copied_kib = copied_kib(pid)};
	(void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
	status = wait_for(pid);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		die(c.label + " exited with an error under ptrace");
	return seen;
}

// A figure of some runs: their median and, in parentheses, their range
// where they differ.
std::string median_range(const std::vector<double>& values, const char* unit)
{
	std::ostringstream text;
	text << median(values);
	const auto [low, high] = std::minmax_element(values.begin(), values.end());
	if (*low != *high)
		text << " (" << *low << "-" << *high << ")";
	text << unit;
	return text.str();
}

// Instructions of one run under callgrind, or nothing without valgrind.
std::optional<long long> instructions(const std::optional<std::string>& valgrind,
				      const Contender& c, const std::string& scratch)
{
	if (!valgrind)
		return std::nullopt;
	std::vector<std::string> argv{*valgrind, "--tool=callgrind",
				      "--callgrind-out-file=/dev/null"};
	argv.insert(argv.end(), c.argv.begin(), c.argv.end());
	const std::string log = scratch + "/callgrind";
	if (run(argv, c.input, "/dev/null", log.c_str()) != 0)
		die(c.label + ": valgrind failed");
	const std::string text = slurp(log);
	const std::size_t at = text.find("Collected :");
	if (at == std::string::npos)
		die(c.label + ": no instruction count in callgrind's report");
	return std::stoll(text.substr(at + std::strlen("Collected :")));
}

// The runs of each contender whose memory is read.  The kernel places a
// static-pie program, its stack and its heap anew at each run, and the
// pages that a fault maps around the faulting one depend on that place, so
// a run's peak moves by some tens of KiB from one run to the next: the
// median and range of many runs say what a caller pays.
constexpr int traced_runs = 21;

// The table, one row per contender.  The first two are the floors; the
// ratios are those of the median times, so that they follow the times, and
// each round's own ratio to the floor is summed up by its interquartile
// range.  The comparisons below take the ratios round by round; where the
// two differ it shows.
void report(const std::vector<Contender>& contenders, const std::string& scratch)
{
	const auto valgrind = on_path("valgrind");
	std::printf("| %-38s | %12s | %8s | %10s | %14s | %20s | %14s | %14s | %12s |\n", "run",
		    "time per run", "to floor", "to streams", "rounds' ratios", "peak memory",
		    "page faults", "copied", "instructions");
	std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(),
		    std::string(14, '-').c_str(), std::string(10, '-').c_str(),
		    std::string(12, '-').c_str(), std::string(16, '-').c_str(),
		    std::string(22, '-').c_str(), std::string(16, '-').c_str(),
		    std::string(16, '-').c_str(), std::string(14, '-').c_str());
	const double floor = median(contenders[0].run_us);
	const double streams = median(contenders[1].run_us);
	bool traced = true;
	for (const auto& c : contenders) {
		std::vector<double> peaks;
		std::vector<double> faults;
		std::vector<double> copied;
		for (int i = 0; traced && i < traced_runs; ++i) {
			const auto seen = traced_run(c);
			traced = seen.has_value();
			if (traced) {
				peaks.push_back(static_cast<double>(seen->peak_kib));
				faults.push_back(static_cast<double>(seen->faults));
				copied.push_back(static_cast<double>(seen->copied_kib));
			}
		}
		const auto count = instructions(valgrind, c, scratch);
		const double time = median(c.run_us);
		const std::vector<double> ratios = per_round(
			c, c, contenders[0], [](double a, double, double f) { return a / f; });
		std::printf("| %-38s | %9.1f us | %8.2f | %10.2f | %14s | %20s | %14s | %14s | "
			    "%12s |\n",
			    c.label.c_str(), time, time / floor, time / streams,
			    quartiles(ratios).c_str(),
			    traced ? median_range(peaks, " KiB").c_str() : "-",
			    traced ? median_range(faults, "").c_str() : "-",
			    traced ? median_range(copied, " KiB").c_str() : "-",
			    count ? std::to_string(*count).c_str() : "-");
	}
	std::printf("\ntime per run: the median of all its runs.\n"
		    "to floor, to streams: that median over the floor's, the streams floor's.\n"
		    "rounds' ratios: the interquartile range of each round's ratio to the floor's, "
		    "from the medians of that round's runs: how far the rounds spread; which rows "
		    "differ is in the comparisons below.\n");
	if (traced)
		std::printf("peak memory (VmHWM), minor page faults from exec to exit, and copied "
			    "(the pages of the files it maps that it wrote, anonymous in smaps): "
			    "median and "
			    "range of %d runs, read at each one's exit, before it is reaped.\n",
			    traced_runs);
	else
		std::printf("peak memory, page faults and copied: not measured, the kernel "
			    "refused ptrace.\n");
	std::printf("instructions: %s\n\n",
		    valgrind ? "user space, one run under valgrind --tool=callgrind."
			     : "not counted, valgrind is not installed.");
}

// Whether the first of two contenders being slower in k rounds of n could
// be chance: a two-sided sign test at 5%, which is to say that the 95%
// interval of the median of the rounds' ratios holds 1.  One round is
// never told apart.
bool within_noise(std::size_t k, std::size_t n)
{
	const auto count = static_cast<double>(n);
	double tail = 0; // of the binomial distribution with p = 1/2, up to the rarer side
	for (std::size_t j = 0; j <= std::min(k, n - k); ++j) {
		const auto at = static_cast<double>(j);
		tail += std::exp(std::lgamma(count + 1) - std::lgamma(at + 1) -
				 std::lgamma(count - at + 1) - count * std::log(2.0));
	}
	return 2 * tail > 0.05;
}

struct Comparison {
	std::string what;
	std::optional<std::size_t> a;
	std::optional<std::size_t> b;
};

// The comparisons that the README reads, each taken round by round: the
// ratio of the two times, and their difference in floors of that round.
void compare(const std::vector<Contender>& contenders, const std::vector<Comparison>& pairs)
{
	std::printf("Side by side, round by round, from the medians of each round's runs: the "
		    "median and interquartile range of each round's ratio of the two, and of "
		    "their difference in that round's "
		    "floors; the rounds in which the first was slower, and within noise "
		    "where that many could be chance (a two-sided sign test at 5%%).\n\n");
	std::printf("| %-52s | %18s | %20s | %15s | %-12s |\n", "comparison", "ratio",
		    "floors more", "first slower in", "");
	std::printf("|%s|%s|%s|%s|%s|\n", std::string(54, '-').c_str(),
		    std::string(20, '-').c_str(), std::string(22, '-').c_str(),
		    std::string(17, '-').c_str(), std::string(14, '-').c_str());
	const Contender& floor = contenders[0];
	for (const auto& pair : pairs) {
		if (!pair.a || !pair.b)
			continue;
		const Contender& first = contenders[*pair.a];
		const Contender& second = contenders[*pair.b];
		const auto ratios = per_round(first, second, floor,
					      [](double x, double y, double) { return x / y; });
		const auto floors =
			per_round(first, second, floor,
				  [](double x, double y, double f) { return (x - y) / f; });
		const auto slower = std::count_if(ratios.begin(), ratios.end(),
						  [](double ratio) { return ratio > 1; });
		const bool noise = within_noise(static_cast<std::size_t>(slower), ratios.size());
		std::array<char, 64> ratio{};
		std::array<char, 64> more{};
		std::array<char, 32> rounds{};
		(void)std::snprintf(ratio.data(), ratio.size(), "%.2f %s", median(ratios),
				    quartiles(ratios).c_str());
		(void)std::snprintf(more.data(), more.size(), "%+.2f %s", median(floors),
				    quartiles(floors).c_str());
		(void)std::snprintf(rounds.data(), rounds.size(), "%td of %zu", slower,
				    ratios.size());
		std::printf("| %-52s | %18s | %20s | %15s | %-12s |\n", pair.what.c_str(),
			    ratio.data(), more.data(), rounds.data(), noise ? "within noise" : "");
	}
	std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
	Plan plan;
	std::string cores;
	std::string divisions;
	std::string fixed_address;
	std::string packed;
	std::string unpacked;
	for (int opt = 0; (opt = getopt(argc, argv, "r:b:c:d:f:p:u:")) != -1;) {
		switch (opt) {
		case 'r': plan.rounds = positive(optarg); break;
		case 'b': plan.batch = positive(optarg); break;
		case 'c': cores = optarg; break;
		case 'd': divisions = optarg; break;
		case 'f': fixed_address = optarg; break;
		case 'p': packed = optarg; break;
		case 'u': unpacked = optarg; break;
		default: std::exit(2);
		}
	}
	if (argc - optind != 6)
		die("usage: bench [-r ROUNDS] [-b BATCH] [-c CPUS] [-d DIVISIONS] "
		    "[-f FIXED_ADDRESS] [-p PACKED | -u UNPACKED] PROGRAM EMPTY EMPTY_IOSTREAM "
		    "DYNAMIC "
		    "UNHARDENED UNHARDENED_EMPTY");
	const std::string program = argv[optind];
	const std::string empty = argv[optind + 1];
	const std::string empty_iostream = argv[optind + 2];
	const std::string dynamic = argv[optind + 3];
	const std::string unhardened = argv[optind + 4];
	const std::string unhardened_empty = argv[optind + 5];
	if (!cores.empty())
		pin(cores);
	describe(!cores.empty(), plan);

	// Without SA_RESTART, so that a wait for a run is interrupted.
	struct sigaction stop {};
	stop.sa_handler = note_stop;
	sigemptyset(&stop.sa_mask);
	for (const int signal : {SIGHUP, SIGINT, SIGPIPE, SIGTERM})
		(void)sigaction(signal, &stop, nullptr);
	std::array<char, 32> dir_template{"/tmp/prime-bench-XXXXXX"};
	const char* made = mkdtemp(dir_template.data());
	if (made == nullptr)
		die(std::string("mkdtemp: ") + std::strerror(errno));
	scratch_dir = made;
	const std::string scratch = scratch_dir;

	// How a binary came into the page cache (written by the linker, read
	// from disk, copied) changes what one run of it costs.  Every contender
	// is run from a fresh copy, so that all are measured in the same state.
	const auto fresh_copy = [&scratch](const std::string& from, const std::string& name) {
		std::string to = scratch + "/" + name;
		std::filesystem::copy_file(from, to);
		return to;
	};
	std::vector<Contender> contenders;
	const auto add = [&contenders](std::string label, const std::string& binary,
				       std::string input) {
		contenders.emplace_back(std::move(label), std::vector<std::string>{binary},
					std::move(input));
		return std::optional<std::size_t>(contenders.size() - 1);
	};
	const auto floor =
		add("empty static program (floor)", fresh_copy(empty, "empty"), "/dev/null");
	const auto streams = add("empty, starting the streams",
				 fresh_copy(empty_iostream, "empty_iostream"), "/dev/null");
	// The input classes, by the divisions they take: none, one, then primes
	// whose every candidate up to the root is tried, and the largest square
	// of a prime, whose divisor is the last candidate.
	const std::array<std::pair<const char*, const char*>, 7> inputs{{
		{"3", "no division"},
		{"2147483646", "even: 1 division"},
		{"1009", "prime: 31 divisions"},
		{"1000003", "prime: 1000 divisions"},
		{"1000000007", "prime: 31622 divisions"},
		{"2147117569", "46337^2: 46336 divisions"},
		{"2147483647", "prime: 46340 divisions"},
	}};
	const std::string copy = fresh_copy(program, "program");
	std::vector<std::optional<std::size_t>> classes;
	for (const auto& [value, what] : inputs) {
		const std::string file = scratch + "/" + value;
		std::ofstream(file) << value << '\n';
		classes.push_back(add(std::string(value) + " (" + what + ")", copy, file));
	}
	const std::string& three = contenders[*classes.front()].input;
	const std::string& worst = contenders[*classes.back()].input;
	// The same program linked dynamically, on the worst value: what the
	// loader would add to every run.
	const auto linked =
		add("2147483647, linked dynamically", fresh_copy(dynamic, "dynamic"), worst);
	// Without the hardening: what it costs, on the floor and on the program.
	const auto bare_floor = add("empty static program, unhardened",
				    fresh_copy(unhardened_empty, "unhardened_empty"), "/dev/null");
	const std::string bare = fresh_copy(unhardened, "unhardened");
	const auto bare_three = add("3, unhardened", bare, three);
	const auto bare_worst = add("2147483647, unhardened", bare, worst);
	std::optional<std::size_t> fixed;
	if (!fixed_address.empty())
		fixed = add("3, static at a fixed address", fresh_copy(fixed_address, "fixed"),
			    three);
	std::optional<std::size_t> relr;
	if (!packed.empty())
		relr = add("3, relocations packed (DT_RELR)", fresh_copy(packed, "packed"), three);
	std::optional<std::size_t> rela;
	if (!unpacked.empty())
		rela = add("3, relocations not packed", fresh_copy(unpacked, "unpacked"), three);
	std::optional<std::size_t> factor;
	if (const auto found = on_path("factor")) {
		contenders.emplace_back(
			"factor 2147483647",
			std::vector<std::string>{fresh_copy(*found, "factor"), "2147483647"},
			"/dev/null");
		factor = contenders.size() - 1;
	}

	// A warm-up round that is not counted: caches, page cache, CPU clocks.
	for (const auto& c : contenders)
		for (int i = 0; i < plan.batch; ++i)
			run(c.argv, c.input);
	time_rounds(contenders, plan);
	report(contenders, scratch);

	const auto& three_class = classes.front();
	std::vector<Comparison> pairs{
		{"3, to the streams floor", three_class, streams},
		{"the streams floor, to the floor", streams, floor},
		{"the floor, to the floor unhardened", floor, bare_floor},
		{"3, to 3 unhardened: the hardening", three_class, bare_three},
		{"3, to 3 at a fixed address: static-pie", three_class, fixed},
		{"3 at a fixed address, to 3 unhardened: the flags", fixed, bare_three},
		{"3 with packed relocations, to 3", relr, three_class},
		{"3, to 3 with relocations not packed: DT_RELR", three_class, rela},
	};
	for (std::size_t i = 1; i < classes.size(); ++i)
		pairs.push_back({std::string(inputs[i].first) + ", to 3", classes[i], three_class});
	pairs.push_back({"2147483647, to 2147483647 unhardened", classes.back(), bare_worst});
	pairs.push_back({"2147483647 linked dynamically, to static", linked, classes.back()});
	pairs.push_back({"2147483647, to factor 2147483647", classes.back(), factor});
	compare(contenders, pairs);
	std::printf("load average at the end: %s\n", load_average().c_str());

	if (!divisions.empty()) {
		// Its standard input is named: what it is decides the system calls
		// that the run's fixed part makes.
		std::printf("\nThe divisions in process, standard input /dev/null:\n\n");
		(void)std::fflush(stdout);
		if (run({divisions}, "/dev/null", nullptr, nullptr) != 0)
			die(divisions + " failed");
	}
	remove_scratch();
	return 0;
}
