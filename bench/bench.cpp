// SPDX-License-Identifier: ISC
//
// bench [-r ROUNDS] [-b BATCH] [-c CPUS] [-k KINDS] [-v VALUES] [-x LABEL/LABEL]...
//       LABEL=PROGRAM...
//
// Times whole runs of the programs it is given, start to exit, each value
// fed as a line on each kind of standard input: file, pipe, terminal (a
// canonical pseudo-terminal, the line typed ahead) or datagram (a socket
// pair's message); by default a file, and the values 3 and 2147483647.
// Each program is run from a copy of its own, all made at the start in the
// same way, so that none is warmer in the page cache than another.  Each
// round runs every program on every input BATCH times, one run of each in
// turn, in an order drawn anew for every turn: a burst of other work on a
// shared machine falls on all of them alike.  A round's figure is the
// median of its runs, which a run that the machine stalled does not move.
//
// It says where it ran, then for each program and input: the median time
// of a run; its ratio to the first program's on the same input, as the
// median of the rounds' ratios with their quartiles, and in how many rounds
// it was the slower (and so for each pair that -x names, the first to the
// second); and, from five more runs under ptrace, the median peak
// resident memory (VmHWM) and minor page faults of a run, read at its exit
// stop, from after its exec: the rusage of a reaped child folds in what its
// parent held before the exec.  It never fails on a figure.

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gnu/libc-version.h>
#include <iostream>
#include <numeric>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// A signal that asked the benchmark to stop, acted on when the run under
// way is reaped.
volatile std::sig_atomic_t stopped_by = 0;

extern "C" void note_stop(int signal)
{
	stopped_by = signal;
}

// The scratch directory of the copies, which goes however the benchmark
// ends.
std::string scratch;

[[noreturn]] void die(const std::string& what)
{
	std::cerr << "bench: " << what << '\n';
	std::error_code ignored;
	if (!scratch.empty())
		std::filesystem::remove_all(scratch, ignored);
	std::exit(1);
}

void check(bool ok, const std::string& what)
{
	if (!ok)
		die(what + ": " + std::strerror(errno));
}

enum class Kind { file, pipe, terminal, datagram };
constexpr std::array<const char*, 4> kind_names{"file", "pipe", "terminal", "datagram"};

struct Input {
	Kind kind;
	std::string value;
	std::string file; // the line, for a file
};

// Standard input for one run, holding the line: a file opened anew, a pipe
// or a socket pair whose writer has gone, or a terminal with the line typed
// ahead, its master open until the run has ended.
struct Prepared {
	int fd = -1;
	int master = -1;
	explicit Prepared(const Input& in)
	{
		const std::string line = in.value + "\n";
		std::array<int, 2> ends{-1, -1};
		switch (in.kind) {
		case Kind::file:
			fd = open(in.file.c_str(), O_RDONLY | O_CLOEXEC);
			check(fd >= 0, in.file);
			return;
		case Kind::pipe: check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2"); break;
		case Kind::datagram:
			check(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends.data()) == 0,
			      "socketpair");
			break;
		case Kind::terminal: {
			master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
			check(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0,
			      "posix_openpt");
			fd = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
			check(fd >= 0, "the pseudo-terminal");
			termios mode{};
			check(tcgetattr(fd, &mode) == 0, "tcgetattr");
			mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
			check(tcsetattr(fd, TCSANOW, &mode) == 0, "tcsetattr");
			check(write(master, line.data(), line.size()) ==
				      static_cast<ssize_t>(line.size()),
			      "write");
			for (int queued = 0; ioctl(fd, FIONREAD, &queued) == 0 &&
					     static_cast<std::size_t>(queued) < line.size();)
				usleep(100);
			return;
		}
		}
		check(write(ends[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()),
		      "write");
		close(ends[1]);
		fd = ends[0];
	}
	~Prepared()
	{
		close(fd);
		if (master >= 0)
			close(master);
	}
	Prepared(const Prepared&) = delete;
	Prepared& operator=(const Prepared&) = delete;
};

struct Figures {
	std::vector<double> run_us;   // every run
	std::vector<double> round_us; // a figure a round
	std::vector<double> peak_kib;
	std::vector<double> faults;
};

struct Contender {
	std::string label;
	std::string program;
	std::vector<Figures> by_input;
};

int reaped(pid_t pid)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		check(errno == EINTR, "waitpid");
		if (stopped_by != 0)
			(void)kill(pid, SIGKILL);
	}
	if (stopped_by != 0)
		die(std::string("stopped by ") + strsignal(stopped_by));
	return status;
}

// One run, timed from the spawn to the reaping.
double run(const std::string& program, const Input& in)
{
	const Prepared input(in);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, input.fd, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	std::string name = program;
	std::array<char*, 2> argv{name.data(), nullptr};
	pid_t pid = 0;
	const auto start = std::chrono::steady_clock::now();
	const int spawned =
		posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0)
		die(program + ": " + std::strerror(spawned));
	const int status = reaped(pid);
	const std::chrono::duration<double, std::micro> spent =
		std::chrono::steady_clock::now() - start;
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		die(program + " failed on " + in.value);
	return spent.count();
}

std::string slurp(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The minor faults field of /proc/PID/stat, the eighth after the command's
// name, which may hold spaces and parentheses itself.
double minor_faults(pid_t pid)
{
	const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
	std::istringstream fields(stat.substr(std::min(stat.rfind(')') + 1, stat.size())));
	std::string field;
	for (int i = 0; i < 8; ++i)
		fields >> field;
	return std::strtod(field.c_str(), nullptr);
}

double peak_kib(pid_t pid)
{
	std::istringstream lines(slurp("/proc/" + std::to_string(pid) + "/status"));
	for (std::string line; std::getline(lines, line);)
		if (line.starts_with("VmHWM:"))
			return std::strtod(line.c_str() + 6, nullptr);
	return 0;
}

// One run under ptrace, stopped after its exec and at its exit, where its
// address space is still whole.
void traced_run(const std::string& program, const Input& in, Figures& into)
{
	const Prepared input(in);
	const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	check(null >= 0, "/dev/null");
	const pid_t pid = fork();
	check(pid >= 0, "fork");
	if (pid == 0) {
		if (dup2(input.fd, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
		    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0)
			_exit(126);
		execl(program.c_str(), program.c_str(), nullptr);
		_exit(127);
	}
	close(null);
	int status = reaped(pid);
	if (!WIFSTOPPED(status))
		die(program + ": ptrace refused");
	const double before = minor_faults(pid);
	(void)ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
	for (;;) {
		(void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
		status = reaped(pid);
		if (!WIFSTOPPED(status))
			die(program + ": ended without stopping at its exit");
		if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
			break;
	}
	into.peak_kib.push_back(peak_kib(pid));
	into.faults.push_back(minor_faults(pid) - before);
	(void)ptrace(PTRACE_CONT, pid, nullptr, nullptr);
	status = reaped(pid);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		die(program + " failed under ptrace on " + in.value);
}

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

std::vector<std::string> split(const std::string& list, char by = ',')
{
	std::vector<std::string> items;
	std::stringstream in(list);
	for (std::string item; std::getline(in, item, by);)
		items.push_back(item);
	return items;
}

// A's ratio to B on an input, round by round: the median, the quartiles,
// and the rounds in which A was the slower.
std::string ratio(const Figures& a, const Figures& b)
{
	std::vector<double> ratios;
	for (std::size_t r = 0; r < a.round_us.size(); ++r)
		ratios.push_back(a.round_us[r] / b.round_us[r]);
	const auto slower =
		std::count_if(ratios.begin(), ratios.end(), [](double x) { return x > 1; });
	std::array<char, 96> text{};
	(void)std::snprintf(text.data(), text.size(), "%.3f | [%.3f, %.3f] | %ld/%zu",
			    median(ratios), quantile(ratios, 0.25), quantile(ratios, 0.75),
			    static_cast<long>(slower), ratios.size());
	return text.data();
}

int count(const char* text)
{
	char* end = nullptr;
	const long value = std::strtol(text, &end, 10);
	if (*end != '\0' || value < 1 || value > 100000)
		die(std::string("not a count: ") + text);
	return static_cast<int>(value);
}

// Pins the benchmark, and every run it times, to cores written as taskset
// -c takes them: 0-3,12.
void pin(const std::string& list)
{
	cpu_set_t cores;
	CPU_ZERO(&cores);
	for (const std::string& item : split(list)) {
		char* end = nullptr;
		const long from = std::strtol(item.c_str(), &end, 10);
		const long to = *end == '-' ? std::strtol(end + 1, &end, 10) : from;
		if (*end != '\0')
			die("not a list of cores: " + list);
		for (long cpu = from; cpu <= to && cpu >= 0 && cpu < CPU_SETSIZE; ++cpu)
			CPU_SET(static_cast<std::size_t>(cpu), &cores);
	}
	check(CPU_COUNT(&cores) > 0 && sched_setaffinity(0, sizeof cores, &cores) == 0,
	      "cannot pin to cores " + list);
}

// The value of the first line of /proc/cpuinfo that names the key.
std::string cpuinfo(const std::string& key)
{
	std::ifstream lines("/proc/cpuinfo");
	for (std::string line; std::getline(lines, line);)
		if (line.starts_with(key))
			return line.substr(std::min(line.find(':') + 2, line.size()));
	return "";
}

// Where and how the figures were taken, so that a table pasted elsewhere
// says it.
void describe(const std::string& cores, int rounds, int batch)
{
	std::array<char, 32> date{};
	const std::time_t now = std::time(nullptr);
	std::tm utc{};
	(void)std::strftime(date.data(), date.size(), "%Y-%m-%d %H:%M UTC", gmtime_r(&now, &utc));
	utsname system{};
	(void)uname(&system);
	std::printf("%s, %s, %ld cores online, %s %s, glibc %s\n", date.data(),
		    cpuinfo("model name").c_str(), sysconf(_SC_NPROCESSORS_ONLN), system.sysname,
		    system.release, gnu_get_libc_version());
	std::printf("%s%s; load average at the start %s\n",
		    cores.empty() ? "not pinned" : "pinned to cores ", cores.c_str(),
		    slurp("/proc/loadavg").substr(0, 14).c_str());
	std::printf("%d rounds of %d runs of each program on each input, one run of each in "
		    "turn\n\n",
		    rounds, batch);
}

struct Options {
	int rounds = 41;
	int batch = 20;
	std::string cores;
	std::vector<std::string> kinds{"file"};
	std::vector<std::string> values{"3", "2147483647"};
	std::vector<std::vector<std::string>> pairs;
};

Options options(int argc, char** argv)
{
	Options chosen;
	for (int opt = 0; (opt = getopt(argc, argv, "r:b:c:k:v:x:")) != -1;) {
		switch (opt) {
		case 'r': chosen.rounds = count(optarg); break;
		case 'b': chosen.batch = count(optarg); break;
		case 'c': chosen.cores = optarg; break;
		case 'k': chosen.kinds = split(optarg); break;
		case 'v': chosen.values = split(optarg); break;
		case 'x':
			chosen.pairs.push_back(split(optarg, '/'));
			if (chosen.pairs.back().size() != 2)
				die(std::string("not LABEL/LABEL: ") + optarg);
			break;
		default:
			die("usage: bench [-r ROUNDS] [-b BATCH] [-c CPUS] [-k KINDS] [-v VALUES] "
			    "[-x LABEL/LABEL]... LABEL=PROGRAM...");
		}
	}
	if (optind == argc)
		die("no program to time");
	return chosen;
}

std::vector<Input> make_inputs(const Options& chosen)
{
	std::vector<Input> inputs;
	for (const std::string& kind : chosen.kinds) {
		const auto* name = std::find(kind_names.begin(), kind_names.end(), kind);
		if (name == kind_names.end())
			die("no input kind " + kind + " (file, pipe, terminal, datagram)");
		for (const std::string& value : chosen.values) {
			std::string file = scratch;
			file.append("/").append(value);
			std::ofstream(file) << value << '\n';
			inputs.push_back(
				{static_cast<Kind>(name - kind_names.begin()), value, file});
		}
	}
	return inputs;
}

// Each program's copy, made now, in the scratch directory.
std::vector<Contender> copies(char** labelled, std::size_t inputs)
{
	std::vector<Contender> contenders;
	for (char** argument = labelled; *argument != nullptr; ++argument) {
		const std::string text = *argument;
		const std::size_t equals = text.find('=');
		if (equals == std::string::npos || equals == 0)
			die("not LABEL=PROGRAM: " + text);
		const std::string program = text.substr(equals + 1);
		std::string copy = scratch;
		copy.append("/").append(std::to_string(contenders.size())).append("-");
		copy.append(std::filesystem::path(program).filename().string());
		std::error_code failed;
		std::filesystem::copy_file(program, copy, failed);
		if (failed)
			die(program + ": " + failed.message());
		contenders.push_back({text.substr(0, equals), copy, std::vector<Figures>(inputs)});
	}
	return contenders;
}

// Every round runs every program on every input batch times, one run of
// each in turn, in an order drawn anew for every turn.
void time_rounds(std::vector<Contender>& contenders, const std::vector<Input>& inputs,
		 const Options& chosen)
{
	std::vector<std::pair<std::size_t, std::size_t>> order;
	for (std::size_t c = 0; c < contenders.size(); ++c)
		for (std::size_t i = 0; i < inputs.size(); ++i)
			order.emplace_back(c, i);
	std::mt19937 draw(std::random_device{}());
	std::vector<std::size_t> next(order.size());
	std::iota(next.begin(), next.end(), 0);
	for (int round = 0; round < chosen.rounds; ++round) {
		std::vector<std::vector<double>> runs(order.size());
		for (int turn = 0; turn < chosen.batch; ++turn) {
			std::shuffle(next.begin(), next.end(), draw);
			for (const std::size_t k : next)
				runs[k].push_back(run(contenders[order[k].first].program,
						      inputs[order[k].second]));
		}
		for (std::size_t k = 0; k < order.size(); ++k) {
			Figures& f = contenders[order[k].first].by_input[order[k].second];
			f.round_us.push_back(median(runs[k]));
			f.run_us.insert(f.run_us.end(), runs[k].begin(), runs[k].end());
		}
	}
	for (Contender& c : contenders)
		for (std::size_t i = 0; i < inputs.size(); ++i)
			for (int n = 0; n < 5; ++n)
				traced_run(c.program, inputs[i], c.by_input[i]);
}

void print(const std::vector<Contender>& contenders, const std::vector<Input>& inputs,
	   const Options& chosen)
{
	const auto input_name = [&inputs](std::size_t i) {
		std::string name = inputs[i].value;
		return name.append(" ").append(
			kind_names.at(static_cast<std::size_t>(inputs[i].kind)));
	};
	std::printf("| program | input | median | to %s | quartiles | slower in | peak RSS | "
		    "faults |\n|---|---|--:|--:|--:|--:|--:|--:|\n",
		    contenders.front().label.c_str());
	for (std::size_t i = 0; i < inputs.size(); ++i)
		for (const Contender& c : contenders) {
			const Figures& f = c.by_input[i];
			std::printf("| %s | %s | %.1f us | %s | %.0f KiB | %.0f |\n",
				    c.label.c_str(), input_name(i).c_str(), median(f.run_us),
				    ratio(f, contenders.front().by_input[i]).c_str(),
				    median(f.peak_kib), median(f.faults));
		}
	const auto named = [&contenders](const std::string& label) -> const Contender& {
		for (const Contender& c : contenders)
			if (c.label == label)
				return c;
		die("no program " + label);
	};
	if (!chosen.pairs.empty())
		std::printf("\n| pair | input | ratio | quartiles | first slower in |\n"
			    "|---|---|--:|--:|--:|\n");
	for (const auto& pair : chosen.pairs)
		for (std::size_t i = 0; i < inputs.size(); ++i)
			std::printf("| %s / %s | %s | %s |\n", pair[0].c_str(), pair[1].c_str(),
				    input_name(i).c_str(),
				    ratio(named(pair[0]).by_input[i], named(pair[1]).by_input[i])
					    .c_str());
}

} // namespace

int main(int argc, char** argv)
{
	const Options chosen = options(argc, argv);
	for (const int signal : {SIGHUP, SIGINT, SIGTERM})
		(void)std::signal(signal, note_stop);
	if (!chosen.cores.empty())
		pin(chosen.cores);
	std::array<char, 32> dir{"/tmp/prime-bench-XXXXXX"};
	check(mkdtemp(dir.data()) != nullptr, "mkdtemp");
	scratch = dir.data();
	const std::vector<Input> inputs = make_inputs(chosen);
	std::vector<Contender> contenders = copies(argv + optind, inputs.size());
	describe(chosen.cores, chosen.rounds, chosen.batch);
	time_rounds(contenders, inputs, chosen);
	print(contenders, inputs, chosen);
	std::error_code ignored;
	std::filesystem::remove_all(scratch, ignored);
	return 0;
}
