// SPDX-License-Identifier: ISC
//
// Whole-process benchmark: what one run costs a caller, start to exit.
//
// bench PROGRAM EMPTY EMPTY_IOSTREAM PEAK_RSS DYNAMIC UNHARDENED UNHARDENED_EMPTY
//       [ROUNDS [BATCH]]
//
// The contenders: an empty program (the floor: what any process costs), an
// empty one that starts the standard streams (the floor for any program that
// reads with them), the program on a row of input classes from no division
// to the worst value, the program linked dynamically on the worst value, the
// program and the empty one built without hardening (static at a fixed
// address, with no stack protector, fortified calls, stack-clash probes or
// end-branch markers), and
// coreutils' factor.  Each round spawns every contender BATCH times in a row,
// in an order that rotates from round to round, so that drift of a shared,
// noisy machine falls on all of them alike.
// It reports the median time per run, the medians of the per-round ratios to
// both floors, the peak resident memory of one run, and, where valgrind is
// installed, the instructions one run executes.  It never fails on a figure.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Contender {
	Contender(std::string name, std::vector<std::string> command, std::string stdin_file)
	    : label(std::move(name)), argv(std::move(command)), input(std::move(stdin_file))
	{
	}
	std::string label;
	std::vector<std::string> argv;
	std::string input;              // file fed on standard input
	std::vector<double> per_run_us; // one figure per round
	std::vector<double> ratio;      // to the floor, one per round
	std::vector<double> ratio_io;   // to the streams floor, one per round
};

struct Plan {
	int rounds;
	int batch;
};

[[noreturn]] void die(const std::string& what)
{
	std::cerr << "bench: " << what << '\n';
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

// Runs argv with input on standard input, standard output to out and
// standard error to err, and returns its exit status.
int run(std::vector<std::string> argv, const std::string& input, const char* out = "/dev/null",
	const char* err = "/dev/null")
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
	std::vector<char*> args = c_argv(argv);
	pid_t pid = 0;
	const int rc = posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		die(argv[0] + ": " + std::string(std::strerror(rc)));
	int status = 0;
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR)
			die(std::string("waitpid: ") + std::strerror(errno));
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	const std::size_t n = values.size();
	return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

// Peak resident set of one run in KiB, the median of a few measured by the
// small forking helper.
long peak_rss_kib(const std::string& helper, const Contender& c, const std::string& scratch)
{
	std::vector<std::string> argv{helper, c.input};
	argv.insert(argv.end(), c.argv.begin(), c.argv.end());
	const std::string out = scratch + "/peak";
	std::vector<double> peaks;
	for (int i = 0; i < 5; ++i) {
		if (run(argv, "/dev/null", out.c_str()) != 0)
			die(c.label + ": peak_rss failed");
		peaks.push_back(std::stod(slurp(out)));
	}
	return static_cast<long>(median(peaks));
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

int positive(const char* text)
{
	char* end = nullptr;
	const long value = std::strtol(text, &end, 10);
	if (*end != '\0' || value < 1 || value > 100000)
		die(std::string("not a count: ") + text);
	return static_cast<int>(value);
}

// Each round runs every contender batch times in a row, starting from a
// different one each round.
void time_rounds(std::vector<Contender>& contenders, Plan plan)
{
	for (int round = 0; round < plan.rounds; ++round) {
		std::vector<double> this_round(contenders.size());
		for (std::size_t k = 0; k < contenders.size(); ++k) {
			const std::size_t i =
				(k + static_cast<std::size_t>(round)) % contenders.size();
			const Contender& c = contenders[i];
			const auto start = std::chrono::steady_clock::now();
			for (int n = 0; n < plan.batch; ++n)
				if (run(c.argv, c.input) != 0)
					die(c.label + " exited with an error");
			const std::chrono::duration<double, std::micro> spent =
				std::chrono::steady_clock::now() - start;
			this_round[i] = spent.count() / plan.batch;
		}
		for (std::size_t i = 0; i < contenders.size(); ++i) {
			contenders[i].per_run_us.push_back(this_round[i]);
			contenders[i].ratio.push_back(this_round[i] / this_round[0]);
			contenders[i].ratio_io.push_back(this_round[i] / this_round[1]);
		}
	}
}

// The first two contenders are the floors that the ratios are taken to.
void report(const std::vector<Contender>& contenders, const std::string& helper,
	    const std::string& scratch)
{
	const auto valgrind = on_path("valgrind");
	std::printf("| %-38s | %12s | %8s | %10s | %16s | %12s |\n", "run", "time per run",
		    "to floor", "to streams", "peak RSS", "instructions");
	std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(),
		    std::string(14, '-').c_str(), std::string(10, '-').c_str(),
		    std::string(12, '-').c_str(), std::string(18, '-').c_str(),
		    std::string(14, '-').c_str());
	long floor_rss = 0;
	for (const auto& c : contenders) {
		const long rss = peak_rss_kib(helper, c, scratch);
		const auto count = instructions(valgrind, c, scratch);
		std::ostringstream rss_text;
		rss_text << rss << " KiB";
		if (&c == &contenders.front())
			floor_rss = rss;
		else
			rss_text << " (+" << rss - floor_rss << ")";
		std::printf("| %-38s | %9.1f us | %8.2f | %10.2f | %16s | %12s |\n",
			    c.label.c_str(), median(c.per_run_us), median(c.ratio),
			    median(c.ratio_io), rss_text.str().c_str(),
			    count ? std::to_string(*count).c_str() : "-");
	}
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 8 || argc > 10)
		die("usage: bench PROGRAM EMPTY EMPTY_IOSTREAM PEAK_RSS DYNAMIC UNHARDENED "
		    "UNHARDENED_EMPTY [ROUNDS [BATCH]]");
	const std::string program = argv[1];
	const std::string empty = argv[2];
	const std::string empty_iostream = argv[3];
	const std::string helper = argv[4];
	const std::string dynamic = argv[5];
	const std::string unhardened = argv[6];
	const std::string unhardened_empty = argv[7];
	const Plan plan{.rounds = argc > 8 ? positive(argv[8]) : 31,
			.batch = argc > 9 ? positive(argv[9]) : 50};

	std::array<char, 32> dir_template{"/tmp/prime-bench-XXXXXX"};
	const char* made = mkdtemp(dir_template.data());
	if (made == nullptr)
		die(std::string("mkdtemp: ") + std::strerror(errno));
	const std::string scratch = made;

	// How a binary came into the page cache (written by the linker, read
	// from disk, copied) changes what one run of it costs by up to a fifth
	// here.  Every contender is run from a fresh copy, so that all are
	// measured in the same state.
	const auto fresh_copy = [&scratch](const std::string& from, const std::string& name) {
		std::string to = scratch + "/" + name;
		std::filesystem::copy_file(from, to);
		return to;
	};
	const std::string copy = fresh_copy(program, "program");
	std::vector<Contender> contenders{
		{"empty static program (floor)", {fresh_copy(empty, "empty")}, "/dev/null"},
		{"empty, starting the streams",
		 {fresh_copy(empty_iostream, "empty_iostream")},
		 "/dev/null"},
	};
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
	for (const auto& [value, what] : inputs) {
		const std::string file = scratch + "/" + value;
		std::ofstream(file) << value << '\n';
		contenders.emplace_back(std::string(value) + " (" + what + ")",
					std::vector<std::string>{copy}, file);
	}
	// The same program linked dynamically, on the worst value: what the
	// loader would add to every run.
	contenders.emplace_back("2147483647, linked dynamically",
				std::vector<std::string>{fresh_copy(dynamic, "dynamic")},
				scratch + "/2147483647");
	// Without the hardening: what it costs, on the floor and on the program.
	contenders.emplace_back(
		"empty static program, unhardened",
		std::vector<std::string>{fresh_copy(unhardened_empty, "unhardened_empty")},
		"/dev/null");
	const std::string bare = fresh_copy(unhardened, "unhardened");
	contenders.emplace_back("3, unhardened", std::vector<std::string>{bare}, scratch + "/3");
	contenders.emplace_back("2147483647, unhardened", std::vector<std::string>{bare},
				scratch + "/2147483647");
	if (const auto factor = on_path("factor"))
		contenders.emplace_back(
			"factor 2147483647",
			std::vector<std::string>{fresh_copy(*factor, "factor"), "2147483647"},
			"/dev/null");

	// A warm-up round that is not counted: caches, page cache, CPU clocks.
	for (const auto& c : contenders)
		for (int i = 0; i < plan.batch; ++i)
			run(c.argv, c.input);
	time_rounds(contenders, plan);

	std::printf("%d rounds of %d runs each, interleaved; medians over the rounds\n\n",
		    plan.rounds, plan.batch);
	report(contenders, helper, scratch);
	std::filesystem::remove_all(scratch);
	return 0;
}
